#pragma once
// An error reported by the service, with the service's numeric error code (for messaging
// operations a MessagingError value). A plain value; any thread.
#include <stdexcept>
#include <string>

namespace Firebase {

class FirebaseException : public std::runtime_error {
  public:
    FirebaseException(int errorCode, const std::string& message)
        : std::runtime_error(message), errorCode_(errorCode) {}
    int ErrorCode() const { return errorCode_; }

  private:
    int errorCode_;
};

}  // namespace Firebase
