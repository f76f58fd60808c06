#pragma once
// File-name utilities shared by every reader and writer of files.
//
// A path is seen as  directory part + base name + extension:
//   - the directory part runs up to and including the last separator ('/' or '\', both count,
//     since projects written on other systems carry backslashes);
//   - the extension runs from the last '.' to the end, dot included, but only when that dot
//     follows the last separator, so a dot in a directory name ("old.dir/file") is no extension;
//   - the base name is what lies between the two.
// Examples: "data/img.01.png" -> "data/", "img.01", ".png";  ".profile" -> "", "", ".profile";
// "name." -> "", "name", ".".
//
// All strings are byte strings; nothing here touches the locale.

#include <string>

namespace TARV {

class FileHandling {
 public:
  FileHandling() = delete;

  /// Splits `path` into its directory part, base name and extension (see above).
  static void SplitPath(const std::string& path, std::string& directory, std::string& baseName,
                        std::string& extension);

  static std::string GetDirectory(const std::string& path);
  static std::string GetBaseName(const std::string& path);
  /// The extension with its dot, e.g. ".png"; empty when there is none.
  static std::string GetExtension(const std::string& path);
  /// The extension without its dot, e.g. "png"; empty when there is none.
  static std::string GetExtensionWithoutDot(const std::string& path);

  /// Copies `in` to `out` with a leading "~" replaced by the home directory: HOME, or else
  /// HOMEDRIVE followed by HOMEPATH with backslashes turned into slashes. Only the tilde itself
  /// is replaced, so "~name" becomes home + "name". A path that is only "~", and any path when
  /// no home directory is known, stay unchanged (turning "~/a" into "/a" would write to the
  /// file-system root). Always returns 0.
  static int ExpandTilde(const std::string& in, std::string& out);

  /// `number` in decimal, padded on the left with zeros to `digits` characters; longer numbers
  /// are not cut. Widths outside 1..16 are reported and 10 is used instead.
  static std::string LeadingZeroString(unsigned int number, unsigned int digits);

  /// The current working directory; empty (after a report) when it cannot be read.
  static std::string GetCwd();

  /// Why `path` cannot be read as a file with an end: empty when it is a regular file (after
  /// following links) that can be opened for reading, otherwise the reason, e.g. "it does not
  /// exist" or "it is no regular file (a device, pipe or folder)". Readers of outside files
  /// ask first, so a device such as /dev/zero can never keep them reading forever.
  static std::string ReadableFileProblem(const std::string& path);

  /// Why a file at `path` that could not be written was refused, as far as can be told
  /// afterwards: a folder in its place, or why its folder takes no new file (e.g. "Permission
  /// denied"); otherwise a general reason.
  static std::string WriteProblem(const std::string& path);

  /// A copy with 'A'..'Z' lowered; every other byte, including those above 127, unchanged.
  static std::string ToLower(const std::string& s);

  /// `name` between double quotes, so that blanks and tabs at its ends show in a message.
  static std::string Quoted(const std::string& name);
};

}  // namespace TARV
