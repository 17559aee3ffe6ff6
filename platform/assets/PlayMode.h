#pragma once
// Where a package's resources come from. The numbers are the launcher's (a 32-bit enumeration).
#include <cstdint>

#include "platform/engine/TypeName.h"

namespace Assets {

enum class PlayMode : int32_t {
    EditorSimulate = 0,  // straight from the authoring folder, nothing built
    Offline = 1,         // the built-in package in the read-only data folder only
    Host = 2,            // the resource server, with a local cache in the persistent data folder
};

}  // namespace Assets

QOR_ENUM_NAMES(Assets::PlayMode, "PlayMode", {Assets::PlayMode::EditorSimulate, "EditorSimulate"},
               {Assets::PlayMode::Offline, "Offline"}, {Assets::PlayMode::Host, "Host"})
