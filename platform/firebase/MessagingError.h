#pragma once
// Error codes of messaging operations (the ErrorCode of a FirebaseException from subscribe,
// permission and token requests), with their declared names for log lines.
#include "platform/engine/TypeName.h"

namespace Firebase {

enum class MessagingError {
    None = 0,
    Unknown = 1,
    InvalidArgument = 2,
    InvalidTopicName = 3,
    TooManyTopics = 4,
    NoPermission = 5,
    NoRegistrationToken = 6,
    ServiceUnavailable = 7,
};

}  // namespace Firebase

QOR_ENUM_NAMES(Firebase::MessagingError, "MessagingError", {Firebase::MessagingError::None, "None"},
               {Firebase::MessagingError::Unknown, "Unknown"},
               {Firebase::MessagingError::InvalidArgument, "InvalidArgument"},
               {Firebase::MessagingError::InvalidTopicName, "InvalidTopicName"},
               {Firebase::MessagingError::TooManyTopics, "TooManyTopics"},
               {Firebase::MessagingError::NoPermission, "NoPermission"},
               {Firebase::MessagingError::NoRegistrationToken, "NoRegistrationToken"},
               {Firebase::MessagingError::ServiceUnavailable, "ServiceUnavailable"})
