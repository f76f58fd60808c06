#pragma once
// The program's four diagnostic forms. Every report names the source file and line of the
// reporting statement; errors also name the reporting function in its qualified form, e.g.
//
//   Error in library/Base/Math/Matrix.cpp:57 : TARV::Matrix<double>::Matrix
//     undefined MatrixInitType
//
// The message argument of the macros is a stream expression: KOV_ERR("bad size " << n).

#include <iostream>
#include <sstream>
#include <string>

#include "Base/Common/BaseException.h"

namespace TARV {
namespace Diagnostics {

/// Turns the compiler's decorated signature (__PRETTY_FUNCTION__) into the qualified name the
/// reports print: "TARV::Matrix<T>::operator=(...) [with T = double]" becomes
/// "TARV::Matrix<double>::operator =". Return type, parameters and qualifiers are dropped and
/// template parameters are replaced by their arguments.
std::string QualifiedFunctionName(const char* prettyFunction);

/// Writes "Error in FILE:LINE : FUNCTION\n  " after flushing standard output.
void BeginError(const char* file, int line, const char* prettyFunction);

/// Writes "Warning in FILE:LINE :\n\t  " after flushing standard output.
void BeginWarning(const char* file, int line);

/// Ends an error or warning: a line break and two flushes.
void EndReport();

/// The fatal path: "FILE(LINE) : aborting." on standard error and to an attached debugger,
/// then a debugger break and abort(). Never returns.
[[noreturn]] void Abort(const char* file, int line);

}  // namespace Diagnostics
}  // namespace TARV

#define KOV_ERR(msg)                                                               \
  do {                                                                             \
    ::TARV::Diagnostics::BeginError(__FILE__, __LINE__, __PRETTY_FUNCTION__);      \
    std::cout << msg;                                                              \
    ::TARV::Diagnostics::EndReport();                                              \
  } while (0)

#define KOV_WARN(msg)                                                              \
  do {                                                                             \
    ::TARV::Diagnostics::BeginWarning(__FILE__, __LINE__);                         \
    std::cout << msg;                                                              \
    ::TARV::Diagnostics::EndReport();                                              \
  } while (0)

#define KOV_ABORT ::TARV::Diagnostics::Abort(__FILE__, __LINE__)

#define KOV_THROW(msg)                                                             \
  do {                                                                             \
    std::ostringstream kov_raise_text_;                                            \
    kov_raise_text_ << __FILE__ << ":" << __LINE__ << " : " << msg;                \
    throw ::TARV::BaseException(kov_raise_text_.str());                            \
  } while (0)
