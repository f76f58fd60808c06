#include "Utils/Param.h"

#include <fstream>

#include "Base/Common/Diagnostics.h"

namespace TARV {

int Param::ParseListFile(const std::string& fileName, std::vector<std::string>& list) {
  std::ifstream file(fileName, std::ios::in | std::ios::binary);
  if (!file) {
    KOV_ERR("stream to list file " << fileName << " could not be established");
    return -1;
  }
  for (std::string line; std::getline(file, line);) {
    // getline stops at the end of the file as well: only a line that ended with a line feed
    // has a CR line end to drop.
    if (!file.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) list.push_back(line);
  }
  return 0;
}

}  // namespace TARV
