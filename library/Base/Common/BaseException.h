#pragma once

#include <exception>
#include <string>

namespace TARV {

/// The one exception type of the numerics and geometry classes. Constructing one announces it
/// on standard error, so that a throw is visible even where a caller swallows it.
class BaseException : public std::exception {
 public:
  explicit BaseException(const std::string& message);
  BaseException(const BaseException& other) = default;
  ~BaseException() override;

  const char* what() const noexcept override;
  virtual const std::string& GetMessageString() const;

 private:
  std::string message_;
};

}  // namespace TARV
