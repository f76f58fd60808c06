/*
 * Table-driven checks of the file-name helpers, tilde expansion under controlled environment
 * variables, zero padding with and without the out-of-range report, and the working-directory
 * query including its failure path.
 */
#include "Base/Common/FileHandling.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

TEST(FileHandling, SplitsPathsIntoDirectoryBaseNameAndExtension) {
  struct Case {
    std::string path, directory, baseName, extension;
  };
  const Case cases[] = {
      {"data/img.01.png", "data/", "img.01", ".png"},
      {"a/b\\c.txt", "a/b\\", "c", ".txt"},
      {"old.dir/file", "old.dir/", "file", ""},
      {"old.dir\\file", "old.dir\\", "file", ""},
      {"name.", "", "name", "."},
      {".profile", "", "", ".profile"},
      {"dir/", "dir/", "", ""},
      {"plain", "", "plain", ""},
      {"", "", "", ""},
      {"/abs/x.tar.gz", "/abs/", "x.tar", ".gz"},
  };
  for (const Case& c : cases) {
    // Every output starts as "stale", so a part that SplitPath failed to assign would show up as a
    // mismatch.
    std::string directory = "stale", baseName = "stale", extension = "stale";
    FileHandling::SplitPath(c.path, directory, baseName, extension);
    EXPECT_EQ(directory, c.directory) << c.path;
    EXPECT_EQ(baseName, c.baseName) << c.path;
    EXPECT_EQ(extension, c.extension) << c.path;
    EXPECT_EQ(FileHandling::GetDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(FileHandling::GetBaseName(c.path), c.baseName) << c.path;
    EXPECT_EQ(FileHandling::GetExtension(c.path), c.extension) << c.path;
    EXPECT_EQ(FileHandling::GetExtensionWithoutDot(c.path),
              c.extension.empty() ? "" : c.extension.substr(1))
        << c.path;
    // The three parts always rebuild the path.
    EXPECT_EQ(c.directory + c.baseName + c.extension, c.path);
  }
}

TEST(FileHandling, ExpandsTildeFromTheHomeVariables) {
  using Env = std::optional<std::string>;
  struct Case {
    Env home, drive, homePath;
    std::string in, expected;
  };
  const Env none;
  const Case cases[] = {
      {Env("/home/u"), none, none, "~/x.proj", "/home/u/x.proj"},
      {none, Env("D:"), Env("\\Users\\u"), "~/x.proj", "D:/Users/u/x.proj"},
      {Env(""), Env("D:"), Env("\\Users\\u"), "~/x.proj", "D:/Users/u/x.proj"},
      {Env("C:\\h"), Env("D:"), none, "~/a", "C:\\h/a"},  // HOME itself is used unchanged
      {Env("/home/u"), none, none, "~", "~"},
      {Env("/home/u"), none, none, "~name", "/home/uname"},
      {Env("/home/u"), none, none, "a/~/b", "a/~/b"},
      {Env("/home/u"), none, none, "", ""},
      // No home known: the path must not become "/a".
      {none, none, none, "~/a", "~/a"},
      {Env(""), Env(""), Env(""), "~/a", "~/a"},
  };
  for (const Case& c : cases) {
    // Each case sets the three variables through ScopedEnv, with an empty optional meaning the
    // variable is unset.
    ScopedEnv home("HOME", c.home), drive("HOMEDRIVE", c.drive), path("HOMEPATH", c.homePath);
    std::string out = "stale";
    EXPECT_EQ(FileHandling::ExpandTilde(c.in, out), 0);
    EXPECT_EQ(out, c.expected) << c.in << " HOME=" << c.home.value_or("<unset>");
  }
}

TEST(FileHandling, PadsCountersWithLeadingZeros) {
  struct Case {
    unsigned number, digits;
    std::string expected;
  };
  const Case cases[] = {
      {7, 5, "00007"},
      {123456, 2, "123456"},
      {0, 1, "0"},
      {42, 16, "0000000000000042"},
      {4294967295u, 10, "4294967295"},  // unsigned, never negative
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(FileHandling::LeadingZeroString(c.number, c.digits), c.expected);
    // An in-range width must produce no report at all on stdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

TEST(FileHandling, ReportsWidthsOutsideOneToSixteenAndUsesTen) {
  for (unsigned digits : {0u, 17u, 1000u}) {
    testing::internal::CaptureStdout();
    // The fallback width 10 pads 7 to "0000000007".
    EXPECT_EQ(FileHandling::LeadingZeroString(7, digits), "0000000007");
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind at position 0 tests that the output begins with the error header.
    EXPECT_EQ(out.rfind("Error in ", 0), 0u) << out;
    EXPECT_NE(out.find(" : TARV::FileHandling::LeadingZeroString\n  error: overflow for digits=" +
                       std::to_string(digits) + " using 10 digits as fallback,now\n"),
              std::string::npos)
        << out;
  }
}

TEST(FileHandling, GetCwdGivesTheWorkingDirectoryOrReportsFailure) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof(buffer)), nullptr);
  const std::string original(buffer);
  EXPECT_EQ(FileHandling::GetCwd(), original);

  // A working directory that has been removed cannot be named.
  std::string removed;
  {
    TempDir dir;
    removed = dir.path();
    // The TempDir is removed at the end of this block while it is still the working directory, so
    // the next GetCwd cannot name it.
    ASSERT_EQ(chdir(removed.c_str()), 0);
  }
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const std::string cwd = FileHandling::GetCwd();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // The original directory is restored before any check runs, so a failed expectation does not
  // leave later tests in a removed directory.
  ASSERT_EQ(chdir(original.c_str()), 0);

  EXPECT_EQ(cwd, "");
  EXPECT_NE(out.find(" : TARV::FileHandling::GetCwd\n  _getcwd error\n"), std::string::npos) << out;
  EXPECT_EQ(err.rfind("_getcwd error: ", 0), 0u) << err;
}

TEST(FileHandling, ToLowerChangesOnlyAsciiCapitals) {
  EXPECT_EQ(FileHandling::ToLower("IMG.PNG"), "img.png");
  EXPECT_EQ(FileHandling::ToLower("Mixed_09-@[`{Z"), "mixed_09-@[`{z");
  // Bytes above 127 must pass through unchanged.
  EXPECT_EQ(FileHandling::ToLower("\xC4\xD6x\xDC"), "\xC4\xD6x\xDC");
}

}  // namespace
}  // namespace TARV
