#pragma once
// The HTTP method of a graph request.
#include "platform/engine/TypeName.h"

namespace Facebook {

enum class HttpMethod { GET = 0, POST = 1, DELETE = 2 };

}  // namespace Facebook

QOR_ENUM_NAMES(Facebook::HttpMethod, "HttpMethod", {Facebook::HttpMethod::GET, "GET"},
               {Facebook::HttpMethod::POST, "POST"}, {Facebook::HttpMethod::DELETE, "DELETE"})
