#pragma once
// Texts pass from the library's std::string to the window toolkit's wxString byte for byte:
// every byte becomes the character of that code, without any encoding conversion.

#include <wx/string.h>

#include <string>

namespace TARV {

inline wxString StdStringToWxString(const std::string& text) {
  return wxString::From8BitData(text.data(), text.size());
}

}  // namespace TARV
