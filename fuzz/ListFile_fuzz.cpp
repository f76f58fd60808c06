// Reads arbitrary bytes as an image list file. Any crash, sanitizer report or hang is a fault of
// the reader; so is a failed read, an entry that is empty or holds a line feed, entries that
// together hold more bytes than the file, or a list whose earlier entries changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "Utils/Param.h"

namespace {
fuzzinput::InputFile input;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  return input.Open("kov_listfile") ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!input.Write(data, size)) return 0;
  std::vector<std::string> list = {"earlier entry"};
  if (TARV::Param::ParseListFile(input.Path(), list) != 0) __builtin_trap();
  if (list.front() != "earlier entry") __builtin_trap();
  std::size_t bytes = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (list[i].empty() || list[i].find('\n') != std::string::npos) __builtin_trap();
    bytes += list[i].size() + 1;
  }
  if (bytes > size + 1) __builtin_trap();
  return 0;
}
