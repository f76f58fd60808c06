/*
 * Exercises XMLIO's number formatting and parsing, document building, element navigation,
 * attribute getters, error reports, saving with optional gzip compression and reading of malformed
 * input. The fixture XMLIOFiles owns a temporary directory and one XMLIO; Parse writes text to a
 * file there and reads it through io_, so io_'s document and its child cursor carry over between
 * calls within one test. Error checks capture stdout and search it for the block that Report
 * builds, so that helper's spacing must match what XMLIO prints byte for byte.
 */
#include "Base/Common/XMLIO.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using testsupport::ReadBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteBytes;

const double kInf = std::numeric_limits<double>::infinity();

// Reference formatter that toText(double) must match exactly in the "C" locale; 64 bytes is far
// more than %.10g ever needs (sign, ten digits, a point and a three-digit exponent).
std::string PrintfG10(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.10g", value);
  return text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The error form's message line as the reports print it.
std::string Report(const std::string& function, const std::string& message) {
  // Builds only the part after the leading "Error in ", so tests find it with Contains; e.g.
  // Report("create", "m\n") gives " : TARV::XMLIO::create\n  m\n\n", the message's own line feed
  // followed by one more.
  return " : TARV::XMLIO::" + function + "\n  " + message + "\n";
}

// `text` gzip-compressed as zlib's file functions write it.
std::string Gzipped(const std::string& text, const std::string& scratch) {
  // gzopen only works on a path, so the text goes through a scratch file at level 9 and the
  // compressed bytes are read back for the caller to pass to Parse.
  gzFile file = gzopen(scratch.c_str(), "wb9");
  gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
  gzclose(file);
  return ReadBytes(scratch);
}

// Tests rely on io_ holding the document of the last successful create or read, and on dir_ being
// removed with the fixture.
class XMLIOFiles : public testing::Test {
 protected:
  // Parses `text` from a file into io_; the root or null.
  xmlNodePtr Parse(const std::string& text) {
    // Every call overwrites the same in.xml, which is the name the parse-error report in the
    // malformed-input test expects.
    const std::string path = dir_.file("in.xml");
    WriteBytes(path, text);
    return io_.read(path);
  }

  TempDir dir_;
  XMLIO io_;
};

TEST(XMLIONumbers, DoublesAreWrittenWithTenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {3.14159265358979, "3.141592654"},
      {100.0, "100"},
      {1.0, "1"},
      {0.1, "0.1"},
      {1e-5, "1e-05"},
      {0.0001, "0.0001"},
      {123456789012.0, "1.23456789e+11"},
      {1e10, "1e+10"},
      {9999999999.0, "9999999999"},
      {-0.5, "-0.5"},
      {0.0, "0"},
      {-2.5e-300, "-2.5e-300"},
      {kInf, "inf"},
      {-kInf, "-inf"},
  };
  // Streaming the value into the failure message shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(XMLIO::toText(c.value), c.text) << c.value;

  // Identical to printf("%.10g") in the "C" locale over a wide spread of magnitudes.
  for (double m = 1.234567890123e-320; m < 1e300; m *= 7.77) {
    // The factor 7.77 takes about 700 steps from the subnormal range up to 1e300, sampling every
    // decade; ASSERT stops at the first mismatch instead of flooding the log.
    ASSERT_EQ(XMLIO::toText(m), PrintfG10(m));
    ASSERT_EQ(XMLIO::toText(-m), PrintfG10(-m));
  }
  // Extremes: the largest finite double, and the smallest subnormal, whose decimal 4.9e-324 parses
  // back to the same double.
  EXPECT_EQ(XMLIO::toText(std::numeric_limits<double>::max()), PrintfG10(DBL_MAX));
  EXPECT_EQ(XMLIO::toText(std::numeric_limits<double>::denorm_min()), PrintfG10(4.9e-324));
}

TEST(XMLIONumbers, IntsVectorsAndTheirParsing) {
  EXPECT_EQ(XMLIO::toText(0), "0");
  EXPECT_EQ(XMLIO::toText(INT_MIN), "-2147483648");
  EXPECT_EQ(XMLIO::toText(std::vector<double>{1, 2.5, -3}), "1 2.5 -3");
  EXPECT_EQ(XMLIO::toText(std::vector<double>{}), "");

  struct IntCase {
    const char* text;
    int value;
  };
  // parseInt accepts leading blanks and a sign, stops at the first non-digit (so "3.9" gives 3 and
  // "42abc" gives 42), returns 0 when no digit follows, and saturates out-of-range values at
  // INT_MAX or INT_MIN.
  const IntCase ints[] = {{"42", 42},
                          {"  -7", -7},
                          {"42abc", 42},
                          {"3.9", 3},
                          {"+5", 5},
                          {"abc", 0},
                          {"", 0},
                          {"- 3", 0},
                          {"99999999999", INT_MAX},
                          {"-99999999999999999999999", INT_MIN}};
  for (const IntCase& c : ints) EXPECT_EQ(XMLIO::parseInt(c.text), c.value) << c.text;

  struct DoubleCase {
    const char* text;
    double value;
  };
  // parseDouble reads the longest numeric prefix: overflow gives ±inf, underflow 0, "1,5" stops at
  // the comma so a comma is never a decimal point, "0x10" reads as 0 so hex is not accepted, while
  // "inf" and "nan" are.
  const DoubleCase doubles[] = {
      {"2.5", 2.5}, {"  2.5xyz", 2.5}, {"-1e-3", -0.001}, {"+3", 3},         {".5", 0.5},
      {"abc", 0},   {"", 0},           {"1e999", kInf},   {"-1e999", -kInf}, {"1e-400", 0},
      {"1,5", 1},   {"0x10", 0},       {"inf", kInf},
  };
  for (const DoubleCase& c : doubles) EXPECT_EQ(XMLIO::parseDouble(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(XMLIO::parseDouble("nan")));

  struct VectorCase {
    const char* text;
    std::vector<double> values;
  };
  // parseVecDbl splits on blanks, tabs and line ends and stops at the first token that is not
  // wholly a number: "1 2x 3" keeps 1 and 2 and drops the rest, and "word 1" yields nothing.
  const VectorCase vectors[] = {
      {"1 2.5 -3", {1, 2.5, -3}},
      {"1 2 word 3", {1, 2}},
      {" 1\t2\n3\r\n", {1, 2, 3}},
      {"", {}},
      {"word 1", {}},
      {"1 2x 3", {1, 2}},
  };
  for (const VectorCase& c : vectors) EXPECT_EQ(XMLIO::parseVecDbl(c.text), c.values) << c.text;
}

TEST(XMLIONumbers, WrittenTextReadsBackToTenDigits) {
  for (double v : {0.1, 1.0 / 3.0, -2.718281828459045, 6.02214076e23, 1.6e-19, 1e-310}) {
    const double back = XMLIO::parseDouble(XMLIO::toText(v));
    // Ten significant digits bound the relative error by half a unit in the tenth digit, 5e-10 of
    // |v|; even the subnormal 1e-310 gives a tolerance of 5e-320, far above the 4.9e-324 spacing
    // there.
    EXPECT_NEAR(back, v, std::fabs(v) * 5e-10) << v;
  }
  // A value with at most 10 significant digits survives exactly.
  EXPECT_EQ(XMLIO::parseDouble(XMLIO::toText(0.2)), 0.2);
  EXPECT_EQ(XMLIO::parseDouble(XMLIO::toText(1234.5678)), 1234.5678);
}

// A numpunct with a decimal comma and digit grouping, standing in for e.g. a German locale.
struct CommaPunct : std::numpunct<char> {
  // With ',' as the decimal point and '.' as the group separator, any formatting that honoured
  // this locale would write 1234567 as "1.234.567" and 0.5 as "0,5".
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST_F(XMLIOFiles, NumbersIgnoreACommaDecimalLocale) {
  // The std::locale takes ownership of the facet created with new.
  const std::locale comma(std::locale::classic(), new CommaPunct);
  // Both the C++ global locale and cout's locale are switched, since either could reach XMLIO's
  // formatting; the previous ones are kept for restoring.
  const std::locale previous = std::locale::global(comma);
  const std::locale previousCout = std::cout.imbue(comma);

  const xmlNodePtr root = io_.create("Root");
  io_.addAttribute(root, "d", 3.14159265358979);
  io_.addAttribute(root, "i", 1234567);
  io_.addAttribute(root, "v", std::vector<double>{0.5, 12345.25});
  io_.addContent(io_.addChildNode(root, "c"), XMLIO::toText(0.25));
  ASSERT_EQ(io_.write(dir_.file("n.xml"), true), 0);
  const std::string file = ReadBytes(dir_.file("n.xml"));

  XMLIO in;
  const xmlNodePtr back = in.read(dir_.file("n.xml"));
  ASSERT_NE(back, nullptr);
  const double d = in.getAttributeValueDouble(back, "d");
  const int i = in.getAttributeValueInt(back, "i");
  const std::vector<double> v = in.getAttributeValueVecDbl(back, "v");
  const double c = in.getNodeContentDouble(in.getChild(back, "c"));

  // Restored right after the reads, before the checks, so later tests do not run under the comma
  // locale.
  std::cout.imbue(previousCout);
  std::locale::global(previous);

  // Attributes appear in the file in the order of the addAttribute calls.
  EXPECT_TRUE(Contains(file, "d=\"3.141592654\" i=\"1234567\" v=\"0.5 12345.25\"")) << file;
  EXPECT_EQ(d, 3.141592654);
  EXPECT_EQ(i, 1234567);
  EXPECT_EQ(v, (std::vector<double>{0.5, 12345.25}));
  EXPECT_EQ(c, 0.25);
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");  // nothing switched the C locale
}

TEST(XMLIOContent, TrimsOnlyBlanksAndLineFeeds) {
  struct Case {
    std::string text, expected;
  };
  // Only ' ' and '\n' are stripped from both ends: a leading tab stays, and in "\r\n7\r\n" the
  // leading '\r' blocks trimming on the left while on the right only the final '\n' goes, leaving
  // "\r\n7\r".
  const Case cases[] = {
      {"\n  42\n  ", "42"},     {"\t5 ", "\t5"}, {" \n \n", ""},
      {"\r\n7\r\n", "\r\n7\r"}, {"a b", "a b"},  {"", ""},
  };
  for (const Case& c : cases) {
    XMLIO io;
    const xmlNodePtr root = io.create("R");
    const xmlNodePtr node = io.addChildNode(root, "n");
    io.addContent(node, c.text);
    EXPECT_EQ(io.getNodeContentString(node), c.expected) << c.text;
  }
  XMLIO io;
  const xmlNodePtr root = io.create("R");
  const xmlNodePtr node = io.addChildNode(root, "n");
  io.addContent(node, "\n  42\n  ");
  EXPECT_EQ(io.getNodeContentInt(node), 42);
  io.addContent(node, " 7 ");  // appended to the same text
  // The stored text is now "\n  42\n   7 ", and trimming removes only its outer blanks and line
  // feeds.
  EXPECT_EQ(io.getNodeContentString(node), "42\n   7");
  EXPECT_EQ(io.getNodeContentString(root), "");  // first child is an element, not text
  // A null node reads as the empty text.
  EXPECT_EQ(io.getNodeContentString(nullptr), "");
}

TEST_F(XMLIOFiles, NavigationVisitsOnlyElements) {
  // A comment, a processing instruction and the loose text " text " sit between the elements;
  // iteration must skip all of them.
  const xmlNodePtr root = Parse(
      "<?xml version=\"1.0\"?>\n<R>\n  <!-- comment -->\n  <a n=\"1\"/> text <b/>\n"
      "  <?pi x?><a n=\"2\">only text</a>\n</R>\n");
  ASSERT_NE(root, nullptr);

  std::vector<std::string> names;
  // The argument-free getNextChild continues from the cursor that getFirstChild set inside io_, so
  // the loop depends on that shared state.
  for (xmlNodePtr n = io_.getFirstChild(root); n != nullptr; n = io_.getNextChild()) {
    names.push_back(io_.getNodeName(n));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a"}));

  const xmlNodePtr first = io_.getChild(root, "a");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(io_.getAttributeValueInt(first, "n"), 1);
  // getNextChild(first) moves the cursor to first's next element sibling; the following
  // argument-free call continues from b.
  const xmlNodePtr b = io_.getNextChild(first);
  EXPECT_EQ(io_.getNodeName(b), "b");
  const xmlNodePtr second = io_.getNextChild();
  EXPECT_EQ(io_.getAttributeValueInt(second, "n"), 2);
  EXPECT_EQ(io_.getNextChild(second), nullptr);
  EXPECT_EQ(io_.getNextChild(), nullptr);  // stays at the end

  EXPECT_EQ(io_.getChild(root, "A"), nullptr);           // names are case-sensitive
  EXPECT_EQ(io_.getChild(second, "anything"), nullptr);  // only text below
  EXPECT_EQ(io_.getFirstChild(second), nullptr);
  EXPECT_EQ(io_.getNodeContentString(second), "only text");
  EXPECT_EQ(io_.getChild(nullptr, "a"), nullptr);
  EXPECT_EQ(io_.getNodeName(nullptr), "");
}

TEST_F(XMLIOFiles, AttributeGettersAndTheirFallbacks) {
  const xmlNodePtr root = Parse(
      "<R s=\"a &amp; b\" i=\"-12\" d=\"2.5e3\" t=\"true\" f=\"false\" u=\"TRUE\" "
      "v=\"1 2 3\" e=\"\"/>");
  ASSERT_NE(root, nullptr);

  // Capturing stdout shows that successful getters print nothing.
  testing::internal::CaptureStdout();
  // The parser has already turned &amp; into &.
  EXPECT_EQ(io_.getAttributeValueString(root, "s"), "a & b");
  EXPECT_EQ(io_.getAttributeValueInt(root, "i"), -12);
  EXPECT_EQ(io_.getAttributeValueDouble(root, "d"), 2500.0);
  // Only the exact lowercase words "true" and "false" are recognised; "TRUE" below falls back to
  // false with a report.
  EXPECT_TRUE(io_.getAttributeValueBool(root, "t"));
  EXPECT_FALSE(io_.getAttributeValueBool(root, "f"));
  EXPECT_EQ(io_.getAttributeValueVecDbl(root, "v"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(io_.getAttributeValueVecDbl(root, "e"), std::vector<double>{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // Missing attributes read as the empty text; only the bool getter reports.
  testing::internal::CaptureStdout();
  EXPECT_EQ(io_.getAttributeValueString(root, "missing"), "");
  EXPECT_EQ(io_.getAttributeValueInt(root, "missing"), 0);
  EXPECT_EQ(io_.getAttributeValueDouble(root, "missing"), 0.0);
  EXPECT_EQ(io_.getAttributeValueVecDbl(root, "missing"), std::vector<double>{});
  EXPECT_EQ(io_.getAttributeValueString(nullptr, "s"), "");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  EXPECT_FALSE(io_.getAttributeValueBool(root, "u"));
  EXPECT_FALSE(io_.getAttributeValueBool(root, "missing"));
  const std::string out = testing::internal::GetCapturedStdout();
  // For a missing attribute the value in the report is empty, which leaves two blanks between the
  // colon and '!'.
  EXPECT_TRUE(Contains(out, Report("getAttributeValueBool",
                                   "Undefined bool-value for \"u\": TRUE !  Using: false !!!\n")))
      << out;
  EXPECT_TRUE(Contains(out, Report("getAttributeValueBool",
                                   "Undefined bool-value for \"missing\":  !  Using: false !!!\n")))
      << out;

  // The xmlAttrPtr overloads read one attribute node directly; a null attribute gives empty
  // strings.
  const xmlAttrPtr attribute = io_.getAttributeByName(root, "i");
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(io_.getAttributeName(attribute), "i");
  EXPECT_EQ(io_.getAttributeValueString(attribute), "-12");
  EXPECT_EQ(io_.getAttributeValueInt(attribute), -12);
  EXPECT_EQ(io_.getAttributeByName(root, "missing"), nullptr);
  EXPECT_EQ(io_.getAttributeName(nullptr), "");
  // The cast makes the call resolve to the xmlAttrPtr overload.
  EXPECT_EQ(io_.getAttributeValueString(static_cast<xmlAttrPtr>(nullptr)), "");
}

TEST(XMLIOErrors, ReportsMisuseAndInvalidNames) {
  struct Case {
    const char* what;
    std::function<void(XMLIO&)> call;
    std::string report;
  };
  // The methods below print this when no document exists yet.
  const std::string notInit = "Not initialized: Please call createXML/loadXML first\n";
  // Each case runs on a fresh XMLIO, so none has a document; create is included to show that a bad
  // name is refused even then.
  const Case withoutDocument[] = {
      {"addChildNode", [](XMLIO& io) { EXPECT_EQ(io.addChildNode(nullptr, "a"), nullptr); },
       Report("addChildNode", notInit)},
      {"addAttribute", [](XMLIO& io) { io.addAttribute(nullptr, "a", 1); },
       Report("addAttribute", notInit)},
      {"addContent", [](XMLIO& io) { io.addContent(nullptr, "x"); }, Report("addContent", notInit)},
      {"write", [](XMLIO& io) { EXPECT_EQ(io.write("/nonexistent/never.xml", true), -1); },
       Report("write", notInit)},
      {"WriteToString",
       [](XMLIO& io) {
         std::string out = "keep";
         EXPECT_EQ(io.WriteToString(out), -1);
         // A failed WriteToString leaves its output argument untouched.
         EXPECT_EQ(out, "keep");
       },
       Report("WriteToString", notInit)},
      {"SetCompression", [](XMLIO& io) { EXPECT_EQ(io.SetCompression(3), -1); },
       Report("SetCompression", "No document yet! Ignored compression level\n")},
      {"create", [](XMLIO& io) { EXPECT_EQ(io.create("a b"), nullptr); },
       Report("create", "'a b'is no valid node name, maybe contains blanks??\n")},
  };
  for (const Case& c : withoutDocument) {
    XMLIO io;
    testing::internal::CaptureStdout();
    c.call(io);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(Contains(out, c.report)) << c.what << ": " << out;
    // Each report starts at the very beginning of the output with "Error in ", the part Report
    // leaves out.
    EXPECT_EQ(out.rfind("Error in ", 0), 0u) << c.what;
  }

  // With a document: invalid names are refused and the document stays as it was.
  XMLIO io;
  const xmlNodePtr root = io.create("Root");
  ASSERT_NE(root, nullptr);
  testing::internal::CaptureStdout();
  // A name beginning with a digit is refused like one with a blank; the root created first stays
  // in place.
  EXPECT_EQ(io.create("1bad"), nullptr);
  EXPECT_EQ(io.addChildNode(root, "has blank"), nullptr);
  // With a document present, a null parent gives the generic creation message rather than the
  // not-initialized one.
  EXPECT_EQ(io.addChildNode(nullptr, "ok"), nullptr);
  io.addAttribute(root, "bad name", "x");
  io.addAttribute(nullptr, "ok", "x");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(
      Contains(out, Report("create", "'1bad'is no valid node name, maybe contains blanks??\n")));
  EXPECT_TRUE(Contains(
      out, Report("addChildNode", "'has blank'is no valid node name, maybe contains blanks??\n")));
  EXPECT_TRUE(Contains(out, Report("addChildNode", "Error creating the child node\n")));
  EXPECT_TRUE(Contains(
      out,
      Report("addAttribute", "'bad name'is no valid attribute name, maybe contains blanks??\n")));
  EXPECT_TRUE(Contains(out, Report("addAttribute", "Error creating the child node\n")));

  std::string text;
  EXPECT_GT(io.WriteToString(text), 0);
  // A created document serialises without an encoding declaration, unlike one read from a written
  // file; the text also shows that none of the refused calls changed the tree.
  EXPECT_EQ(text, "<?xml version=\"1.0\"?>\n<Root/>\n");
}

TEST_F(XMLIOFiles, SavesFormattedLatin1AndEscapesMarkup) {
  const xmlNodePtr root = io_.create("Root");
  // 0.1 goes through toText, so the attribute reads "0.1".
  io_.addAttribute(root, "Version", 0.1);
  const xmlNodePtr child = io_.addChildNode(root, "Child");
  io_.addAttribute(child, "q", std::string("a<b&\"c'"));
  io_.addAttribute(child, "flag", true);
  io_.addContent(child, "x < y & z \xC3\xA9");  // UTF-8 e-acute in memory
  ASSERT_EQ(io_.write(dir_.file("f.xml"), true), 0);

  const std::string file = ReadBytes(dir_.file("f.xml"));
  // The written file declares ISO-8859-1 and indents child elements by two spaces.
  EXPECT_EQ(
      file.rfind(
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Root Version=\"0.1\">\n  <Child ", 0),
      0u)
      << file;
  EXPECT_TRUE(Contains(file, "x &lt; y &amp; z \xE9")) << file;  // Latin-1 byte in the file

  XMLIO in;
  const xmlNodePtr back = in.read(dir_.file("f.xml"));
  ASSERT_NE(back, nullptr);
  const xmlNodePtr readChild = in.getChild(back, "Child");
  EXPECT_EQ(in.getAttributeValueString(readChild, "q"), "a<b&\"c'");
  EXPECT_TRUE(in.getAttributeValueBool(readChild, "flag"));
  // Reading converts the Latin-1 byte back, so the in-memory text is UTF-8 on both sides.
  EXPECT_EQ(in.getNodeContentString(readChild), "x < y & z \xC3\xA9");

  std::string text;
  const int size = in.WriteToString(text);
  // WriteToString returns the number of bytes it produced.
  EXPECT_EQ(size, static_cast<int>(text.size()));
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Root", 0), 0u) << text;
}

TEST_F(XMLIOFiles, CompressionLevelsAndSuffix) {
  struct Case {
    int level;
    bool suffix;
    int clamped;
    const char* written;  // file name under which the document lands
    bool gzip;
  };
  // Levels are clamped to 0..9; level 0 writes plain XML and never adds a suffix, while a level
  // above 0 writes gzip and, when suffix is true, appends ".z": {12, true} becomes level 9 saved
  // as doc.z, {-3, true} becomes 0 saved as doc.
  const Case cases[] = {
      {0, true, 0, "doc", false},   {5, true, 5, "doc.z", true}, {5, false, 5, "doc", true},
      {12, true, 9, "doc.z", true}, {-3, true, 0, "doc", false}, {1, true, 1, "doc.z", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    XMLIO out;
    const xmlNodePtr root = out.create("Root");
    out.addAttribute(root, "v", std::vector<double>(50, 0.125));
    // SetCompression returns the previous level, so the first call yields the initial 0 and the
    // second the clamped value just set.
    EXPECT_EQ(out.SetCompression(c.level), 0);
    EXPECT_EQ(out.SetCompression(c.level), c.clamped);
    ASSERT_EQ(out.write(dir.file("doc"), c.suffix), 0);

    const std::string bytes = ReadBytes(dir.file(c.written));
    ASSERT_GE(bytes.size(), 2u) << c.level;
    EXPECT_EQ(bytes[0] == '\x1f' && bytes[1] == '\x8b', c.gzip) << c.level;
    // Checks that the other of the two names was not created: doc when the file went to doc.z,
    // doc.z when it went to doc.
    EXPECT_EQ(std::filesystem::exists(dir.file(c.suffix && c.clamped > 0 ? "doc" : "doc.z")), false)
        << c.level;

    XMLIO in;
    // read recognises gzip by content, not by name: {5, false} is gzip saved as plain doc and
    // still reads.
    const xmlNodePtr back = in.read(dir.file(c.written));
    ASSERT_NE(back, nullptr) << c.level;
    EXPECT_EQ(in.getAttributeValueVecDbl(back, "v"), std::vector<double>(50, 0.125));
  }
}

TEST_F(XMLIOFiles, TildeNamesAreSavedUnderHome) {
  // ScopedEnv points HOME at the temporary directory for this test only, so "~/t.xml" expands to a
  // file inside it.
  ScopedEnv home("HOME", dir_.path());
  XMLIO io;
  io.create("Root");
  ASSERT_EQ(io.write("~/t.xml", true), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("t.xml")));
  XMLIO in;
  EXPECT_NE(in.read("~/t.xml"), nullptr);

  // A lone "~" is a plain file name.
  const std::filesystem::path original = std::filesystem::current_path();
  // A separate working directory keeps the file literally named "~" inside the temporary tree.
  const std::string other = dir_.file("cwd");
  std::filesystem::create_directory(other);
  std::filesystem::current_path(other);
  const int result = io.write("~", true);
  // The working directory is restored right after the write, before any check.
  std::filesystem::current_path(original);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(std::filesystem::exists(other + "/~"));
}

TEST_F(XMLIOFiles, FailedSaveReportsAndLeavesNoFile) {
  io_.create("Root");
  const std::string path = dir_.file("missing-dir/x.xml");
  testing::internal::CaptureStdout();
  EXPECT_EQ(io_.write(path, true), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The path appears twice in the report; for this plain path both copies are identical.
  EXPECT_TRUE(Contains(
      out, Report("write", "Error saving XML-File " + path + "(" + path + ") wrote -1 Bytes\n")))
      << out;
  // write does not create missing parent directories.
  EXPECT_FALSE(std::filesystem::exists(dir_.file("missing-dir")));

  // Text that is not UTF-8 cannot be encoded: nothing is written.
  XMLIO latin1;
  // The lone byte in the name is not valid UTF-8 in memory, so encoding the document for output
  // fails.
  latin1.addAttribute(latin1.create("Root"), "path", std::string("b\xE9la.png"));
  testing::internal::CaptureStdout();
  // Stderr is captured as well so libxml2's own diagnostics stay out of the log; its content is
  // discarded.
  testing::internal::CaptureStderr();
  EXPECT_EQ(latin1.write(dir_.file("latin1.xml"), true), -1);
  EXPECT_TRUE(Contains(testing::internal::GetCapturedStdout(), "Error saving XML-File "));
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(std::filesystem::exists(dir_.file("latin1.xml")));

  // A file that cannot be written to the end is removed rather than left truncated.
  io_.addAttribute(io_.create("Root"), "v", std::vector<double>(2000, 0.123456789));
  const std::string big = dir_.file("big.xml");
  // Prior content shows that a failed write removes the file instead of leaving either old or
  // partial data.
  WriteBytes(big, "old content");
  struct rlimit previous;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  struct rlimit small = previous;
  // An RLIMIT_FSIZE of 1000 bytes makes writes past that size fail, and the 2000-number document
  // is far larger; SIGXFSZ is ignored first so exceeding the limit fails the write instead of
  // ending the process.
  small.rlim_cur = 1000;
  const sighandler_t oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStdout();
  const int result = io_.write(big, true);
  // Limit and handler are restored immediately, before the checks.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_TRUE(Contains(testing::internal::GetCapturedStdout(), "Error saving XML-File " + big));
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(std::filesystem::exists(big));

  // A device is written to but never removed.
  if (std::filesystem::exists("/dev/full")) {
    testing::internal::CaptureStdout();
    // Every write to /dev/full fails for lack of space, so write must report -1.
    EXPECT_EQ(io_.write("/dev/full", false), -1);
    EXPECT_TRUE(
        Contains(testing::internal::GetCapturedStdout(), "Error saving XML-File /dev/full"));
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
}

TEST_F(XMLIOFiles, MalformedInputIsReportedNeverTrusted) {
  std::string deep;  // well-formed, but nested beyond the parser's depth limit
  for (int i = 0; i < 5000; ++i) deep += "<a>";
  for (int i = 0; i < 5000; ++i) deep += "</a>";
  // A local file whose text must never appear in a parsed tree; it is referenced as an external
  // entity below.
  const std::string secret = dir_.file("secret.txt");
  WriteBytes(secret, "SECRET");
  // Eleven levels of entities, each ten references to the previous one, so l11 stands for 10^11
  // copies of "ha", used once in an attribute and once in content.
  std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE R [\n<!ENTITY l0 \"ha\">\n";
  for (int i = 1; i < 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">\n";
  }
  laughs += "]>\n<R a=\"&l11;\">&l11;</R>\n";
  std::string repeated;
  // 2^19 copies of "<a/>", four bytes each.
  for (int i = 0; i < (1 << 19); ++i) repeated += "<a/>";

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case refused[] = {
      {"empty", ""},
      {"truncated", "<?xml version=\"1.0\"?>\n<Root Version=\"1\"><a>"},
      {"not xml", "\x01\x02\xff\xfe garbage"},
      {"two roots", "<a/><b/>"},
      {"truncated gzip", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)},
      {"deep nesting", deep},
      {"entity explosion", laughs},
      // 2 MB of elements in 2 kB: the tree would take hundreds of bytes per input byte.
      {"compression bomb", Gzipped("<r>" + repeated + "</r>", dir_.file("bomb.z"))},
  };
  for (const Case& c : refused) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();  // libxml2's own diagnostics
    const xmlNodePtr root = Parse(c.bytes);
    const std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(root, nullptr) << c.what;
    // The same message covers syntax errors, exceeded limits and a missing file, so callers cannot
    // tell them apart by its text.
    EXPECT_TRUE(
        Contains(out, Report("read", "Error parsing the xml document: '" + dir_.file("in.xml") +
                                         "' XML syntax error/not well formed? Or file not "
                                         "found? \n")))
        << c.what << ": " << out;
    std::string text;
    testing::internal::CaptureStdout();
    EXPECT_EQ(io_.WriteToString(text), -1) << c.what;  // no document is held afterwards
    testing::internal::GetCapturedStdout();
  }

  // Half of that bomb still reads: the bound lies between what gzip can reach and real files.
  testing::internal::CaptureStdout();
  const xmlNodePtr half =
      Parse(Gzipped("<r>" + repeated.substr(0, repeated.size() / 2) + "</r>", dir_.file("h.z")));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(half, nullptr);
  // xmlChildElementCount counts element children only: 2^18 = 262,144 here.
  EXPECT_EQ(xmlChildElementCount(half), 1u << 18);

  // External entities are neither fetched nor substituted.
  const xmlNodePtr root =
      Parse("<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY x SYSTEM \"file://" + secret +
            "\">]>\n<R>&x;</R>\n");
  // The document with the external entity still parses; only the reference stays unresolved.
  ASSERT_NE(root, nullptr);
  // The content is empty, so neither the reference nor the file's text became node content.
  EXPECT_EQ(io_.getNodeContentString(root), "");
  std::string text;
  io_.WriteToString(text);
  // The serialised tree confirms the file's text entered it in no other form either.
  EXPECT_FALSE(Contains(text, "SECRET")) << text;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // A missing file gives the same report as a malformed one.
  EXPECT_EQ(io_.read(dir_.file("does-not-exist.xml")), nullptr);
  EXPECT_TRUE(Contains(testing::internal::GetCapturedStdout(), "Or file not found?"));
  testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace TARV
