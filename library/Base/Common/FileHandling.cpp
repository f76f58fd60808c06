/*
 * Implements the static path and file helpers. SplitPath holds the one splitting rule, and
 * GetDirectory, GetBaseName and GetExtension each call it and keep one part, so they always agree.
 * Tilde expansion and the working directory go through Platform, and padding uses snprintf. The
 * two problem queries use stat and access to explain a failed read or write.
 */
#include "Base/Common/FileHandling.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/Platform.h"

namespace TARV {

void FileHandling::SplitPath(const std::string& path, std::string& directory, std::string& baseName,
                             std::string& extension) {
  const size_t separator = path.find_last_of("/\\");
  const size_t dot = path.rfind('.');
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  // A dot counts only after the last separator. For "old.dir/file" the separator is at 7 and the
  // dot at 3, so there is no extension. For "data/img.01.png", nameStart is 5 and the dot is at
  // 11, giving "img.01" and ".png".
  const bool hasExtension =
      dot != std::string::npos && (separator == std::string::npos || dot > separator);

  directory = path.substr(0, nameStart);
  if (hasExtension) {
    baseName = path.substr(nameStart, dot - nameStart);
    extension = path.substr(dot);
  } else {
    baseName = path.substr(nameStart);
    extension.clear();
  }
}

std::string FileHandling::GetDirectory(const std::string& path) {
  std::string directory, baseName, extension;
  SplitPath(path, directory, baseName, extension);
  return directory;
}

std::string FileHandling::GetBaseName(const std::string& path) {
  std::string directory, baseName, extension;
  SplitPath(path, directory, baseName, extension);
  return baseName;
}

std::string FileHandling::GetExtension(const std::string& path) {
  std::string directory, baseName, extension;
  SplitPath(path, directory, baseName, extension);
  return extension;
}

std::string FileHandling::GetExtensionWithoutDot(const std::string& path) {
  const std::string extension = GetExtension(path);
  return extension.empty() ? extension : extension.substr(1);
}

int FileHandling::ExpandTilde(const std::string& in, std::string& out) {
  out = in;
  // A path of "~" alone, an empty path and any path not starting with '~' are returned unchanged;
  // the size test comes first, so in[0] is never read on an empty string.
  if (in.size() <= 1 || in[0] != '~') return 0;

  std::string home = Platform::HomeDirectory();
  // HOME unset and HOME empty both give an empty string here, so either case falls back to
  // HOMEDRIVE + HOMEPATH. Backslashes are turned into slashes only in this fallback.
  if (home.empty()) {
    const char* drive = std::getenv("HOMEDRIVE");
    const char* path = std::getenv("HOMEPATH");
    home = std::string(drive != nullptr ? drive : "") + (path != nullptr ? path : "");
    for (char& c : home) {
      if (c == '\\') c = '/';
    }
  }
  // With no home known the tilde stays, so "~/a" is not turned into the root path "/a".
  if (!home.empty()) out.replace(0, 1, home);
  return 0;
}

std::string FileHandling::LeadingZeroString(unsigned int number, unsigned int digits) {
  if (digits < 1 || digits > 16) {
    KOV_ERR("error: overflow for digits=" << digits << " using 10 digits as fallback,now");
    digits = 10;
  }
  char text[32];
  // "%0*u" pads to the given width but never truncates: 7 with width 5 gives "00007", while 123456
  // with width 2 stays "123456". Widths are at most 16, so the 32-byte buffer holds the padded
  // text.
  std::snprintf(text, sizeof(text), "%0*u", static_cast<int>(digits), number);
  return text;
}

std::string FileHandling::GetCwd() {
  const std::string cwd = Platform::WorkingDirectory();
  if (cwd.empty()) {
    const int error = errno;  // the report below may overwrite it
    KOV_ERR("_getcwd error");
    errno = error;
    // perror writes "_getcwd error: " and the text for the restored errno to stderr, after the
    // stdout report.
    std::perror("_getcwd error");
  }
  return cwd;
}

std::string FileHandling::ReadableFileProblem(const std::string& path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file passes the next check.
  if (stat(path.c_str(), &status) != 0) {
    return errno == ENOENT ? std::string("it does not exist") : std::string(std::strerror(errno));
  }
  // Devices, FIFOs and folders are refused before any open, so reading never starts on them.
  if (!S_ISREG(status.st_mode)) return "it is no regular file (a device, pipe or folder)";
  std::ifstream file(path, std::ios::binary);
  if (!file) return "it cannot be opened for reading: " + std::string(std::strerror(errno));
  return std::string();
}

std::string FileHandling::WriteProblem(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "a folder of that name is in the way";
    if (access(path.c_str(), W_OK) != 0) return std::strerror(errno);
  } else {
    const std::string directory = GetDirectory(path);
    // A bare name such as "out.txt" has an empty directory part, so the working directory "." is
    // checked instead.
    if (access(directory.empty() ? "." : directory.c_str(), W_OK) != 0) {
      return "its folder takes no new file: " + std::string(std::strerror(errno));
    }
  }
  // This general reason is reached when neither the target nor its folder shows a permission or
  // type problem.
  return "it could not be written whole (is the disk full?)";
}

std::string FileHandling::ToLower(const std::string& s) {
  std::string lower(s);
  for (char& c : lower) {
    // Only the ASCII range is changed; bytes above 127 fall outside 'A'..'Z' whether char is
    // signed or not.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string FileHandling::Quoted(const std::string& name) {
  return '"' + name + '"';
}

}  // namespace TARV
