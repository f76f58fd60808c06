/*
 * Reads a list file byte by byte, so that a line end is found whatever the platform's text mode,
 * and refuses non-regular files, unopenable files and overlong lines before anything reaches the
 * caller's list. Entries gather in a local vector and are appended only after the whole file has
 * been read, so every refusal leaves `list` as it was.
 */
#include "Utils/Param.h"

#include <fstream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"

namespace TARV {

int Param::ParseListFile(const std::string& fileName, std::vector<std::string>& list,
                         std::string* reason) {
  // Stores the reason when one is asked for and yields -1, so each refusal is a single return.
  const auto refuse = [&](const std::string& why) {
    if (reason != nullptr) *reason = why;
    return -1;
  };
  // A device or pipe has no end: reading it would never stop.
  const std::string problem = FileHandling::ReadableFileProblem(fileName);
  if (!problem.empty()) {
    KOV_ERR("stream to list file " << fileName << " could not be established: " << problem);
    return refuse(problem);
  }
  std::ifstream file(fileName, std::ios::in | std::ios::binary);
  if (!file) {
    KOV_ERR("stream to list file " << fileName << " could not be established");
    return refuse("it cannot be opened for reading");
  }
  const auto overlong = [&]() {
    KOV_ERR("list file " << fileName << " holds a line longer than " << kMaxLineLength
                         << " characters");
    return refuse("it holds a line longer than " + std::to_string(kMaxLineLength) + " characters");
  };
  std::vector<std::string> entries;
  std::string line;
  char c = 0;
  bool ended = false;
  while (!ended) {
    line.clear();
    bool lineFeed = false;
    while (!lineFeed) {
      if (!file.get(c)) {
        // A failed get, at the end of the file or on a read error, ends both loops, but the line
        // read so far is still kept below.
        ended = true;
        break;
      }
      lineFeed = c == '\n';
      if (!lineFeed) line += c;
      // Room for the carriage return of a line end; anything longer is refused as it comes.
      if (line.size() > kMaxLineLength + 1) return overlong();
    }
    // Only a CR directly before the LF is dropped: "last\r" at the end of the file has no line
    // feed, so its CR stays in the entry.
    if (lineFeed && !line.empty() && line.back() == '\r') line.pop_back();
    // With the CR gone the limit is exact: 4096 characters plus CR LF pass, and 4097 characters
    // fail.
    if (line.size() > kMaxLineLength) return overlong();
    if (!line.empty()) entries.push_back(line);
  }
  list.insert(list.end(), entries.begin(), entries.end());
  if (reason != nullptr) reason->clear();
  return 0;
}

}  // namespace TARV
