#include "Utils/Param.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

std::string Write(const testsupport::TempDir& dir, const std::string& name,
                  const std::string& content) {
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

TEST(ParamTest, ListFileEntries) {
  const struct {
    std::string content;
    std::vector<std::string> entries;
  } cases[] = {
      {"", {}},
      {"\n", {}},
      {"a.png\nb.png\n", {"a.png", "b.png"}},
      {"a.png\nb.png", {"a.png", "b.png"}},
      {"a.png\r\nb.png\r\n", {"a.png", "b.png"}},
      {" img/a.png \n\t~/b.png\t\n", {" img/a.png ", "\t~/b.png\t"}},
      {"~/calib/left01.png\n", {"~/calib/left01.png"}},
      // Empty lines are skipped and the entries after them still read.
      {"a.png\n\n\nb.png\n\r\nc.png", {"a.png", "b.png", "c.png"}},
      // A line of blanks is an entry; a CR is part of the line unless a line feed follows.
      {"   \na\rb\nlast\r", {"   ", "a\rb", "last\r"}},
      {std::string("with\0nul\n", 9), {std::string("with\0nul", 8)}},
  };
  testsupport::TempDir dir;
  for (const auto& c : cases) {
    std::vector<std::string> list;
    EXPECT_EQ(Param::ParseListFile(Write(dir, "images.lst", c.content), list), 0);
    EXPECT_THAT(list, ElementsAreArray(c.entries)) << c.content;
  }
}

TEST(ParamTest, EntriesAreAppended) {
  testsupport::TempDir dir;
  std::vector<std::string> list;
  ASSERT_EQ(Param::ParseListFile(Write(dir, "1.lst", "a\nb\n"), list), 0);
  ASSERT_EQ(Param::ParseListFile(Write(dir, "2.lst", "c\nd"), list), 0);
  EXPECT_THAT(list, ElementsAre("a", "b", "c", "d"));
}

TEST(ParamTest, MissingFileIsReportedAndLeavesTheList) {
  testsupport::TempDir dir;
  std::vector<std::string> list = {"kept"};
  const std::string missing = dir.file("~missing.lst");
  testing::internal::CaptureStdout();
  EXPECT_EQ(Param::ParseListFile(missing, list), -1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              HasSubstr("TARV::Param::ParseListFile\n  stream to list file " + missing +
                        " could not be established"));
  EXPECT_THAT(list, ElementsAre("kept"));
}

// A device never ends and an endless line never ends either: both are refused with the reason,
// at once and without taking memory, and the list keeps what it held.
TEST(ParamTest, FilesWithoutEndAndOverlongLinesAreRefused) {
  testsupport::TempDir dir;
  struct Case {
    std::string path;
    std::string reason;
  };
  std::vector<Case> cases = {
      {Write(dir, "long.lst", "a.png\n" + std::string(Param::kMaxLineLength + 1, 'x') + "\n"),
       "line longer than 4096"},
      {dir.path(), "no regular file"},
      {dir.file("missing.lst"), "does not exist"},
  };
  if (std::ifstream("/dev/zero")) cases.push_back({"/dev/zero", "no regular file"});
  for (const Case& c : cases) {
    std::vector<std::string> list = {"kept"};
    std::string reason;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Param::ParseListFile(c.path, list, &reason), -1) << c.path;
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(c.path));
    EXPECT_THAT(reason, HasSubstr(c.reason)) << c.path;
    EXPECT_THAT(list, ElementsAre("kept"));
  }
  // A path of the longest length is still an entry.
  std::vector<std::string> list;
  const std::string longest(Param::kMaxLineLength, 'y');
  EXPECT_EQ(Param::ParseListFile(Write(dir, "longest.lst", longest + "\r\n"), list), 0);
  EXPECT_THAT(list, ElementsAre(longest));
}

}  // namespace
}  // namespace TARV
