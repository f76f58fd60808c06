#pragma once
// Param: reading of image list files, which name the image files of one image list of one
// camera, one path per line.
//
// A list file is plain text without header, comments, quoting or escapes. A line ends at a line
// feed; a carriage return directly before it belongs to the line end, so files with CR LF line
// ends read alike. An entry is the line exactly as it stands: blanks and tabs around it are
// kept, a leading "~" is not expanded, relative paths are returned as written. Empty lines are
// skipped and reading goes on after them.

#include <cstddef>
#include <string>
#include <vector>

namespace TARV {

class Param {
 public:
  Param() = delete;

  /// The longest line a list file may hold (a path never comes near it).
  static constexpr std::size_t kMaxLineLength = 4096;

  /// Appends the entries of the list file to `list` (which is not cleared), in file order. 0,
  /// or -1 when the file cannot be opened, is no regular file (a device or pipe never ends) or
  /// holds a line longer than kMaxLineLength; the failure is reported, its reason goes to
  /// `reason` when given, and the list is unchanged. A read error after opening ends the list
  /// like the end of the file.
  static int ParseListFile(const std::string& fileName, std::vector<std::string>& list,
                           std::string* reason = nullptr);
};

}  // namespace TARV
