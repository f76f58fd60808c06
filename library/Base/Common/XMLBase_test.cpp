/*
 * Tests the persistence base class through Sample, a subclass whose XMLOut writes one value of
 * each kind through XMLIO and whose XMLIn reads them back. Each test saves with XMLWrite or
 * XMLWriteToString, loads with XMLRead, and then checks the values, the start of the saved text,
 * the return codes and what was printed on standard output. Setting outResult or inResult makes
 * Sample's own hooks fail. inCalls shows whether XMLRead reached XMLIn at all, so a refused file
 * can be told apart from a failing XMLIn.
 */
#include "Base/Common/XMLBase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Base/Common/CommonTestSupport.h"

namespace TARV {
namespace {

using testsupport::ReadBytes;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteBytes;

// A small persisted object with one value of every kind.
class Sample : public XMLBase {
 public:
  Sample(std::string name = "Sample", double version = 0.1) : name_(name), version_(version) {}

  // The name becomes the root element's name and the version its Version attribute, as
  // FileShapeAndVersionText checks in the saved text.
  int XMLGetClassName(std::string& className, double& version) override {
    className = name_;
    version = version_;
    return 0;
  }

  // The Lens child and the Label text give XMLIn a nested element and element content to find.
  // Returning outResult after the tree is built lets a test make writing fail late.
  int XMLOut(xmlNodePtr root, XMLIO& io) override {
    io.addAttribute(root, "count", count);
    io.addAttribute(root, "enabled", enabled);
    const xmlNodePtr lens = io.addChildNode(root, "Lens");
    io.addAttribute(lens, "focal", focal);
    io.addAttribute(lens, "distortion", distortion);
    io.addContent(io.addChildNode(root, "Label"), label);
    return outResult;
  }

  // inCalls is raised before anything is read, so a call whose own result is a failure still
  // counts.
  int XMLIn(xmlNodePtr root, XMLIO& io) override {
    ++inCalls;
    count = io.getAttributeValueInt(root, "count");
    enabled = io.getAttributeValueBool(root, "enabled");
    const xmlNodePtr lens = io.getChild(root, "Lens");
    focal = io.getAttributeValueDouble(lens, "focal");
    distortion = io.getAttributeValueVecDbl(lens, "distortion");
    label = io.getNodeContentString(io.getChild(root, "Label"));
    return inResult;
  }

  int count = 0;
  bool enabled = false;
  double focal = 0.0;
  std::vector<double> distortion;
  std::string label;
  int outResult = 0;
  int inResult = 0;
  int inCalls = 0;

 private:
  std::string name_;
  double version_;
};

// 812.3456789 has exactly 10 significant digits, so it survives the 10-digit text form unchanged.
// 1e-7 takes exponent notation ("1e-07"), and the label holds markup characters that must be
// escaped and restored.
Sample Filled() {
  Sample s;
  s.count = 42;
  s.enabled = true;
  s.focal = 812.3456789;
  s.distortion = {-0.25, 0.125, 1e-7, 0};
  s.label = "left camera <A&B>";
  return s;
}

void ExpectSameValues(const Sample& a, const Sample& b) {
  EXPECT_EQ(a.count, b.count);
  EXPECT_EQ(a.enabled, b.enabled);
  EXPECT_EQ(a.focal, b.focal);
  EXPECT_EQ(a.distortion, b.distortion);
  EXPECT_EQ(a.label, b.label);
}

class XMLBaseFiles : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(XMLBaseFiles, RoundTripsPlainAndCompressed) {
  struct Case {
    int level;
    bool suffix;
    const char* readName;
  };
  // Level 0 with suffix writes plain s.xml and level 5 with suffix writes s.xml.z. Level 9 without
  // suffix writes gzip under the plain name, which the reader must still accept.
  const Case cases[] = {{0, true, "s.xml"}, {5, true, "s.xml.z"}, {9, false, "s.xml"}};
  for (const Case& c : cases) {
    TempDir dir;
    Sample out = Filled();
    ASSERT_EQ(out.XMLWrite(dir.file("s.xml"), c.level, c.suffix), 0) << c.level;
    Sample in;
    // A successful read must print nothing.
    testing::internal::CaptureStdout();
    EXPECT_EQ(in.XMLRead(dir.file(c.readName)), 0) << c.level;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ExpectSameValues(in, out);
  }
}

TEST_F(XMLBaseFiles, FileShapeAndVersionText) {
  struct Case {
    double version;
    const char* text;
  };
  // Versions appear in the short number form: 1.0 gives "1" and 0.0 gives "0".
  const Case cases[] = {{0.1, "0.1"}, {1.0, "1"}, {2.0, "2"}, {0.0, "0"}};
  for (const Case& c : cases) {
    Sample s("Projection", c.version);
    ASSERT_EQ(s.XMLWrite(dir_.file("p.proj")), 0);
    const std::string file = ReadBytes(dir_.file("p.proj"));
    const std::string head = std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") +
                             "<Projection Version=\"" + c.text + "\" count=";
    // rfind(head, 0) == 0 means the file starts with head. This fixes the encoding declaration,
    // the root name, and Version as the first attribute, before count.
    EXPECT_EQ(file.rfind(head, 0), 0u) << file;
    EXPECT_EQ(s.XMLRead(dir_.file("p.proj")), 0) << c.version;
  }

  std::string text = "stale";
  Sample s = Filled();
  EXPECT_EQ(s.XMLWriteToString(text), 0);
  // Unlike a file, the string form declares no encoding. The whole "stale" text must be replaced.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\n<Sample Version=\"0.1\" count=\"42\" "
                       "enabled=\"true\">\n  <Lens focal=\"812.3456789\" "
                       "distortion=\"-0.25 0.125 1e-07 0\"/>\n",
                       0),
            0u)
      << text;
}

TEST_F(XMLBaseFiles, ReadRefusesWrongFilesWithTheirCodes) {
  const std::string noVersion = dir_.file("nov.xml");
  WriteBytes(noVersion, "<?xml version=\"1.0\"?>\n<Sample count=\"3\" enabled=\"true\"/>\n");
  const std::string upper = dir_.file("upper.xml");
  WriteBytes(upper, "<?xml version=\"1.0\"?>\n<SAMPLE Version=\"0.1\"/>\n");
  const std::string v2 = dir_.file("v2.xml");
  WriteBytes(v2,
             "<?xml version=\"1.0\"?>\n<Sample Version=\"2\" count=\"5\" enabled=\"false\"/>\n");
  const std::string broken = dir_.file("broken.xml");
  WriteBytes(broken, "<?xml version=\"1.0\"?>\n<Sample Version=\"0.1\">");

  struct Case {
    std::string file;
    double version;
    int expected;
    std::string report;  // empty: nothing on standard output
  };
  const std::string wrong = " : TARV::XMLBase::XMLRead\n  Wrong XML-File version (is ";
  // A missing Version reads as 0. An expected version of 0 accepts any file, a root of another
  // case gives -1 silently, and malformed or missing files give -3 with the parse report.
  const Case cases[] = {
      {noVersion, 0.2, -2, wrong + "0), but I expected 0.2\n"},
      {noVersion, 0.0, 0, ""},  // version 0 accepts anything
      {v2, 1.0, -2, wrong + "2), but I expected 1\n"},
      {v2, 0.0, 0, ""},
      {upper, 0.1, -1, ""},  // root names compare case-sensitively, without a report
      {broken, 0.1, -3, "Error parsing the xml document: '" + broken + "'"},
      {dir_.file("missing.xml"), 0.1, -3, "Or file not found? \n"},
  };
  for (const Case& c : cases) {
    Sample s("Sample", c.version);
    // -99 shows whether XMLIn touched the object.
    s.count = -99;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int result = s.XMLRead(c.file);
    const std::string out = testing::internal::GetCapturedStdout();
    // Standard error is captured only to swallow libxml2's parser messages for the broken file.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.expected) << c.file << " " << c.version;
    if (c.report.empty()) {
      EXPECT_EQ(out, "") << c.file;
    } else {
      EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
    EXPECT_EQ(s.inCalls, result == 0 ? 1 : 0) << c.file;
    if (result != 0) {
      EXPECT_EQ(s.count, -99);  // untouched on refusal
    }
  }

  // Once the file is accepted, XMLIn's own nonzero result is passed through unchanged.
  Sample failing;
  failing.inResult = -7;
  ASSERT_EQ(Filled().XMLWrite(dir_.file("ok.xml")), 0);
  EXPECT_EQ(failing.XMLRead(dir_.file("ok.xml")), -7);
}

TEST_F(XMLBaseFiles, VersionReportIgnoresTheStreamLocale) {
  // CommaPunct makes std::cout print ',' as its decimal point. The report must still show "0.5"
  // and "0.25".
  struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  const std::string file = dir_.file("v.xml");
  WriteBytes(file, "<Sample Version=\"0.5\"/>");
  const std::locale previous = std::cout.imbue(std::locale(std::locale::classic(), new CommaPunct));
  testing::internal::CaptureStdout();
  Sample s("Sample", 0.25);
  const int result = s.XMLRead(file);
  const std::string out = testing::internal::GetCapturedStdout();
  // The previous locale is restored before the checks, so a failing expectation does not leave
  // std::cout altered.
  std::cout.imbue(previous);
  EXPECT_EQ(result, -2);
  EXPECT_NE(out.find("Wrong XML-File version (is 0.5), but I expected 0.25\n"), std::string::npos)
      << out;
}

TEST_F(XMLBaseFiles, FailedOutWritesNothing) {
  const std::string existing = dir_.file("keep.xml");
  WriteBytes(existing, "previous content");
  const std::string fresh = dir_.file("fresh.xml");
  // Both the plain and the gzip path must leave the existing file unchanged and create neither
  // fresh.xml nor fresh.xml.z.
  for (int level : {0, 5}) {
    Sample s = Filled();
    s.outResult = -4;
    EXPECT_EQ(s.XMLWrite(existing, level, true), -4);
    EXPECT_EQ(s.XMLWrite(fresh, level, true), -4);
    std::string text = "keep";
    EXPECT_EQ(s.XMLWriteToString(text), -4);
    EXPECT_EQ(text, "keep");
  }
  EXPECT_EQ(ReadBytes(existing), "previous content");
  EXPECT_FALSE(std::filesystem::exists(fresh));
  EXPECT_FALSE(std::filesystem::exists(fresh + ".z"));
}

TEST_F(XMLBaseFiles, InvalidClassNameFailsWithoutFile) {
  // The blank makes the name an invalid root element name, so no document is started and both
  // calls return -1.
  Sample s("Bad Name", 1.0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(s.XMLWrite(dir_.file("bad.xml")), -1);
  std::string text = "keep";
  EXPECT_EQ(s.XMLWriteToString(text), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("'Bad Name'is no valid node name, maybe contains blanks??"),
            std::string::npos);
  EXPECT_EQ(text, "keep");
  EXPECT_FALSE(std::filesystem::exists(dir_.file("bad.xml")));
}

TEST_F(XMLBaseFiles, TildeFileNames) {
  // HOME points into the temporary directory, so "~/" expands there. Level 3 with suffix yields
  // rig.proj.z.
  ScopedEnv home("HOME", dir_.path());
  Sample out = Filled();
  ASSERT_EQ(out.XMLWrite("~/rig.proj", 3, true), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.file("rig.proj.z")));
  Sample in;
  EXPECT_EQ(in.XMLRead("~/rig.proj.z"), 0);
  ExpectSameValues(in, out);
}

}  // namespace
}  // namespace TARV
