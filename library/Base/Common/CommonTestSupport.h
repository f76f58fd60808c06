#pragma once
// Test-only helpers shared by the tests: scratch folders of the process and of each test,
// removed after them, and an environment variable set (or unset) for the duration of a scope; the
// readers' printed reports captured for inspection.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace TARV {
namespace testsupport {

/// This process's own scratch folder under the temporary folder, made at the first call and
/// removed with all it holds when the process ends. Two test programs, or one program started
/// twice at once, never meet in it: fixed names in a shared folder let one suite remove another's
/// files.
inline const std::string& ProcessScratchFolder() {
  struct Folder {
    Folder() : owner(getpid()) {
      // Short: the windows show paths in it whole.
      std::string pattern = (std::filesystem::temp_directory_path() / "kov-XXXXXX").string();
      if (mkdtemp(&pattern[0]) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      // A forked child (a death test) leaves the folder to its parent.
      if (getpid() == owner && !path.empty()) std::filesystem::remove_all(path, ignored);
    }
    pid_t owner;
    std::string path;
  };
  static const Folder folder;
  return folder.path;
}

/// An empty folder of the running test in ProcessScratchFolder(), emptied anew at each call.
inline std::string TestScratchFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name()
                                     : std::string("outside-the-tests");
  std::replace(name.begin(), name.end(), '/', '-');  // parameterised names
  const std::filesystem::path path = std::filesystem::path(ProcessScratchFolder()) / name;
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
  std::filesystem::create_directories(path);
  return path.string();
}

/// A fresh folder in ProcessScratchFolder(), removed with all it holds when this goes.
class TempDir {
 public:
  TempDir() {
    std::string pattern = ProcessScratchFolder() + "/scratch-XXXXXX";
    path_ = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

/// Runs the scope in a fresh scratch directory. Test cases run as parallel processes from one
/// working directory, so cases that write fixed file names (logs, tables) must not share it.
class ScopedScratchDirectory {
 public:
  ScopedScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir_.path());
  }
  ~ScopedScratchDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScopedScratchDirectory(const ScopedScratchDirectory&) = delete;
  ScopedScratchDirectory& operator=(const ScopedScratchDirectory&) = delete;

  const std::string& path() const { return dir_.path(); }

 private:
  std::filesystem::path previous_;
  TempDir dir_;
};

class ScopedEnv {
 public:
  /// Sets `name` to `value`, or unsets it when there is no value.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

/// What `action` printed to std::cout, where the readers print their reports.
inline std::string ReportOf(const std::function<void()>& action) {
  testing::internal::CaptureStdout();
  action();
  return testing::internal::GetCapturedStdout();
}

}  // namespace testsupport
}  // namespace TARV
