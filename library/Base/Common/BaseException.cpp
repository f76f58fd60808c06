/*
 * Builds the library's exception from a message, printing it to standard error at construction,
 * and returns it through what() and GetMessageString().
 */
#include "Base/Common/BaseException.h"

#include <iostream>

namespace TARV {

BaseException::BaseException(const std::string& message) : message_(message) {
  std::cerr << "exception raised: \"" << message_ << "\"\n";
}

BaseException::~BaseException() = default;

const char* BaseException::what() const noexcept { return message_.c_str(); }

const std::string& BaseException::GetMessageString() const { return message_; }

}  // namespace TARV
