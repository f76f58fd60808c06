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

}  // namespace
}  // namespace TARV
