/*
 * Exercises MetaData through its public interface: how Add and AddTag replace an entry and move it
 * to the end, what the three Find overloads return for each kind of list, and how the text and
 * binary forms are written and read back. Expected byte strings are built by hand with LE32, and
 * ReadAll pushes a whole string through the stream reader. Each case therefore checks both the
 * writer's exact output and the reader's handling of it, including damaged or overlong input that
 * must end the list early.
 */
#include "Base/Image/MetaData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace TARV {
namespace {

// Four bytes of v, lowest first, matching the 32-bit little-endian integers of the binary form;
// LE32(10) is the byte 0x0a followed by three zero bytes.
std::string LE32(std::uint32_t v) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xff);
  return bytes;
}

MetaData ReadAll(const std::string& bytes) {
  MetaData data;
  std::istringstream is(bytes);
  is >> data;
  return data;
}

// Each replacement removes the older entry and appends the new one, so after the four calls the
// list is [binary "bc", text "2"]: the binary entry has moved ahead of the text entry. Deleting a
// tag that is absent changes nothing.
TEST(MetaData, AddReplacesAndAppends) {
  MetaData data;
  data.Add(0, 1, "a");
  data.AddTag("#[Time]", "1");
  data.Add(0, 2, "bc");
  data.AddTag("#[Time]", "2");
  ASSERT_EQ(data.GetEntries().size(), 2u);
  EXPECT_EQ(data.GetEntries()[0].GetLength(), 2);
  EXPECT_EQ(std::string(data.GetEntries()[0].GetData(), 2), "bc");
  EXPECT_EQ(data.GetEntries()[1].GetText(), "2");
  data.Delete(0);
  data.Delete("#[Nothing]");
  data.Delete("#[Time]");
  EXPECT_TRUE(data.GetEntries().empty());
}

// The negative codes tell which kind the list holds. Looking up id 5 gives -2 only in the list
// with a text entry, and looking up a tag gives -2 only with a non-empty binary entry; an entry
// with id kEmptyID and no data counts as neither.
TEST(MetaData, FindDistinguishesTheKindsItHolds) {
  MetaData none, textOnly, binaryOnly, emptyOnly;
  textOnly.AddTag("#[KMatrix]", "1 0 0");
  binaryOnly.Add(3, 1, "x");
  emptyOnly.Add(MetaDataEntry::kEmptyID, 0, nullptr);
  struct Case {
    const MetaData* data;
    int byId5;
    int byTag;
  };
  const Case cases[] = {
      {&none, -1, -1}, {&textOnly, -2, -1}, {&binaryOnly, -1, -2}, {&emptyOnly, -1, -1}};
  for (const Case& c : cases) {
    // Starts non-empty so the checks below show that a failed Find resets it to an empty entry.
    MetaDataEntry entry(9, 1, "z");
    EXPECT_EQ(c.data->Find(5, entry), c.byId5);
    EXPECT_EQ(entry.GetTagID(), MetaDataEntry::kEmptyID);
    EXPECT_EQ(entry.GetData(), nullptr);
    EXPECT_EQ(c.data->Find("#[Other]", entry), c.byTag);
  }
  MetaDataEntry entry;
  // Id 7 is missing and the list holds text, so -2 lets the combined Find fall back to the tag. In
  // binaryOnly a missing id gives -1, and the tag is never searched.
  EXPECT_EQ(textOnly.Find(7, "#[KMatrix]", entry), 0);
  EXPECT_EQ(entry.GetText(), "1 0 0");
  EXPECT_EQ(binaryOnly.Find(3, "#[KMatrix]", entry), 0);
  EXPECT_EQ(binaryOnly.Find(7, "#[KMatrix]", entry), -1);
}

TEST(MetaData, TextEntriesRoundTrip) {
  struct Case {
    std::string tag, text, written, readBack;
  };
  // Writing prefixes "# " unless the value starts with "#". The Comment and PTU Data cases write
  // the same value line yet read back differently, so how a leading "# " is read depends on the
  // tag. A value continued by a "#" line keeps its line break.
  const Case cases[] = {
      {"#[UUID]", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
       "#[UUID]\n# 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
      {"#[Comment]", "# hash first", "#[Comment]\n# hash first\n", "hash first"},
      {"#[PTU Data]", "# hash first", "#[PTU Data]\n# hash first\n", "# hash first"},
      {"#[Inertial Sensor]", "#1 2", "#[Inertial Sensor]\n#1 2\n", "#1 2"},
      {"#[Rig]", "line1\n#line2", "#[Rig]\n# line1\n#line2\n", "line1\n#line2"},
      {"#[Empty]", "", "#[Empty]\n# \n", ""},
  };
  for (const Case& c : cases) {
    MetaData data;
    data.AddTag(c.tag, c.text);
    data.Add(4, 1, "b");  // binary entries are not part of the text form
    std::ostringstream os;
    data.WriteASCII(os);
    EXPECT_EQ(os.str(), c.written);
    const MetaData back = ReadAll(os.str());
    ASSERT_EQ(back.GetEntries().size(), 1u) << c.tag;
    EXPECT_EQ(back.GetEntries()[0].GetTagID(), MetaDataEntry::kTextID);
    EXPECT_EQ(back.GetEntries()[0].GetTag(), c.tag);
    EXPECT_EQ(back.GetEntries()[0].GetText(), c.readBack);
  }
}

// A "#" line before the first tag is a comment, and "\r" line ends are dropped. Further "#" lines
// join the entry's text with a line break, and a line without "#" ends text mode.
TEST(MetaData, TextModeSkipsCommentsAndAcceptsCarriageReturns) {
  const MetaData data =
      ReadAll("# a comment\r\n#[A]\r\n# 1\r\n# more\r\n#[B]\n# 2\n# note\nnot meta data");
  ASSERT_EQ(data.GetEntries().size(), 2u);
  EXPECT_EQ(data.GetEntries()[0].GetText(), "1\n# more");
  EXPECT_EQ(data.GetEntries()[1].GetTag(), "#[B]");
  EXPECT_EQ(data.GetEntries()[1].GetText(), "2\n# note");

  // Tags and ids that occur twice in a stream stay twice.
  EXPECT_EQ(ReadAll("#[A]\n# 1\n#[A]\n# 2\n").GetEntries().size(), 2u);
}

// fits is 4095 characters, so "#" plus fits.substr(1) is a line exactly at the limit, while "#"
// plus tooLong is 4097. An overlong line drops the entry it belongs to and everything after it, so
// each count is the number of entries completed before it.
TEST(MetaData, OverlongLinesEndTheText) {
  const std::string fits(4095, 'x');
  const std::string tooLong(4096, 'x');
  struct Case {
    std::string text;
    std::size_t entries;
  };
  const Case cases[] = {
      {"#[A]\n# 1\n#[B]\n#" + fits.substr(1) + "\n#[C]\n# 3\n", 3},
      {"#[A]\n# 1\n#[B]\n#" + tooLong + "\n#[C]\n# 3\n", 1},
      {"#[A]\n# 1\n#" + tooLong + "\n#[C]\n# 3\n", 0},
      {"#" + tooLong + "\n#[C]\n# 3\n", 0},
      // A tag without its closing bracket ends the text at the line limit too.
      {"#[A]\n# 1\n#[" + tooLong + tooLong + "]\n# 2\n", 1},
      {"#[A]\n# 1\n#[B" + fits.substr(3) + "]\n# 2\n", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text).GetEntries().size(), c.entries);
}

// The text entry is left out of the binary form, the empty entry is written as id 10 with length 0
// and no bytes, and id -7 is written in two's complement. Read back, a zero-length entry has null
// data.
TEST(MetaData, BinaryEntriesRoundTrip) {
  MetaData data;
  data.Add(5, 3, "abc");
  data.AddTag("#[T]", "text");
  data.Add(MetaDataEntry::kEmptyID, 0, nullptr);
  data.Add(-7, 2, "\xff\x00");
  std::ostringstream os;
  data.WriteBinary(os);
  const std::string expected = LE32(5) + LE32(3) + "abc" + LE32(10) + LE32(0) +
                               LE32(static_cast<std::uint32_t>(-7)) + LE32(2) +
                               std::string("\xff\x00", 2);
  EXPECT_EQ(os.str(), expected);
  const MetaData back = ReadAll(expected);
  ASSERT_EQ(back.GetEntries().size(), 3u);
  EXPECT_EQ(back.GetEntries()[0].GetTagID(), 5);
  EXPECT_EQ(std::string(back.GetEntries()[0].GetData(), 3), "abc");
  EXPECT_EQ(back.GetEntries()[1].GetData(), nullptr);
  EXPECT_EQ(back.GetEntries()[2].GetTagID(), -7);
  EXPECT_EQ(std::string(back.GetEntries()[2].GetData(), 2), std::string("\xff\x00", 2));

  std::ostringstream one;
  // A single entry written with << has no trailing line break, and "#x" goes out without the "# "
  // prefix because it starts with "#".
  one << MetaDataEntry("#[T]", "#x") << '|' << MetaDataEntry(1, 1, "q");
  EXPECT_EQ(one.str(), "#[T]\n#x|" + LE32(1) + LE32(1) + "q");
}

// Comments of other image formats reach this reader; a damaged binary list ends at the last
// complete entry without reserving memory for what is not there.
TEST(MetaData, DamagedBinaryListsEndAtTheLastCompleteEntry) {
  // A complete entry (id 1, length 2, "ok") that the damaged cases put before their broken part,
  // so a count of 1 shows the list kept what preceded the damage.
  const std::string good = LE32(1) + LE32(2) + "ok";
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t entries;
  };
  // 0xfffffff0 read as a signed length is -16. Plain text, and a text entry met in binary mode,
  // are taken as id and length bytes whose length the following data does not fill.
  const Case cases[] = {
      {"empty stream", "", 0},
      {"id only", good + LE32(3), 1},
      {"data cut short", good + LE32(3) + LE32(4) + "ab", 1},
      {"negative length", good + LE32(3) + LE32(0xfffffff0) + "abcd", 1},
      {"length beyond the data", good + LE32(3) + LE32(0x7fffffff) + "abcd", 1},
      {"plain comment text", "Created with a camera", 0},
      {"a text entry in binary mode at the end", good + "#[A]\n# 1", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAll(c.bytes).GetEntries().size(), c.entries) << c.what;
  }

  // Reading a single entry that fails leaves the target's old id 9 in place and sets the stream's
  // fail state.
  MetaDataEntry entry(9, 1, "z");
  std::istringstream is(LE32(3) + LE32(0x7fffffff) + "abcd");
  is >> entry;
  EXPECT_TRUE(is.fail());
  EXPECT_EQ(entry.GetTagID(), 9);
}

}  // namespace
}  // namespace TARV
