/*
 * Exercises UUID through its public interface: the nil default, global generation with its text
 * round trip, the layout of consecutive identifiers, and which strings SetFromString accepts. The
 * consecutive counter is shared with every other test in the process, so the tests check only
 * values relative to a number they read back. Parse failures are checked both through the return
 * value and through the error text captured from standard output.
 */
#include "Base/Image/UUID.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace TARV {
namespace {

TEST(UUID, DefaultIsNilAndInvalid) {
  UUID id;
  std::ostringstream os;
  os << id;
  EXPECT_EQ(os.str(), "00000000-0000-0000-0000-000000000000");
  EXPECT_FALSE(id.IsValid());
}

// Two global identifiers must differ, and the lower-case text must parse back to an equal value
// and print identically.
TEST(UUID, GlobalIdentifiersAreUniqueAndParseBack) {
  const UUID a = UUID::Generate(false);
  const UUID b = UUID::Generate();
  EXPECT_TRUE(a.IsValid());
  EXPECT_NE(a, b);
  const std::string text = a.GetString();
  ASSERT_EQ(text.size(), 36u);
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos);
  UUID parsed(text);
  EXPECT_TRUE(parsed.IsValid());
  EXPECT_EQ(parsed, a);
  std::string out;
  parsed.GetString(out);
  EXPECT_EQ(out, text);

  UUID assigned;
  assigned.AssignUUID_Global();
  EXPECT_TRUE(assigned.IsValid());
  EXPECT_NE(assigned, a);
}

TEST(UUID, ConsecutiveIdentifiersCountUp) {
  const UUID first = UUID::Generate(true);
  const UUID second = UUID::Generate(true);
  const std::uint32_t n = first.GetValue().Data1;
  EXPECT_EQ(second.GetValue().Data1, n + 1);
  EXPECT_TRUE(second.IsValid());
  char expected[37];
  // The format leaves out Data4[2..3], so the string has 32 characters until the insert below.
  std::snprintf(expected, sizeof expected, "%08x-0001-0000-0000-%02x%02x%02x%02x", n + 1,
                (n + 1) & 0xff, ((n + 1) >> 8) & 0xff, ((n + 1) >> 16) & 0xff, (n + 1) >> 24);
  // Data4's last four bytes hold n little-endian, after two zero bytes of the last group.
  std::string text = expected;
  text.insert(24, "0000");
  EXPECT_EQ(second.GetString(), text);
}

TEST(UUID, ParsesOnlyTheTextForm) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Rejected forms: empty, one digit short, one digit long, braces, a non-hex digit, a misplaced
  // hyphen, and 36 characters whose last is a zero byte.
  const Case cases[] = {
      {"00000005-0001-0000-0000-000005000000", true},
      {"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0", true},
      {"", false},
      {"00000005-0001-0000-0000-00000500000", false},
      {"00000005-0001-0000-0000-0000050000000", false},
      {"{00000005-0001-0000-0000-00000500000}", false},
      {"0000000g-0001-0000-0000-000005000000", false},
      {"000000050-001-0000-0000-000005000000", false},
      {std::string("00000005-0001-0000-0000-00000500000\0", 36), false},
  };
  for (const Case& c : cases) {
    // Each identifier starts valid, so every rejected case must clear the flag.
    UUID id = UUID::Generate(true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(id.SetFromString(c.text), c.valid) << c.text;
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(id.IsValid(), c.valid);
    EXPECT_EQ(report.find(" : TARV::UUID::SetFromString\n  UUID could not be read!\n") !=
                  std::string::npos,
              !c.valid);
  }
  // Upper-case input prints in lower case; Data4[0] is the first byte of the fourth group (8796).
  UUID upper("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
  EXPECT_EQ(upper.GetString(), "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  EXPECT_EQ(upper.GetValue().Data1, 0x0f1e2d3cu);
  EXPECT_EQ(upper.GetValue().Data2, 0x4b5a);
  EXPECT_EQ(upper.GetValue().Data4[0], 0x87);
  upper.Invalidate();
  EXPECT_FALSE(upper.IsValid());
  // After Invalidate the value equals a default-constructed nil identifier.
  EXPECT_EQ(upper, UUID());
}

}  // namespace
}  // namespace TARV
