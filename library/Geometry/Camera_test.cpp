/*
 * Tests that each item set on a Camera becomes one binary entry and one text entry in the image's
 * meta data when UpdateMetaData runs, and that an item whose flag is clear writes nothing. The
 * helpers read entries back either by text tag or by binary id. Further tests fix the number
 * formats, the locale behaviour, replacement on repeated updates, the refusal of a malformed
 * projection matrix and how copies and resets treat the items.
 */
#include "Geometry/Camera.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <locale>
#include <memory>
#include <string>
#include <vector>

#include "Geometry/ProjectionParametersPerspective.h"

namespace TARV {
namespace {

// The text entry under `tag`, or "<none>".
std::string TextOf(const ImageBase& image, const std::string& tag) {
  MetaDataEntry entry;
  return image.GetMetaData().Find(tag, entry) >= 0 ? entry.GetText() : "<none>";
}

// The bytes of the binary entry with tag id `id`; "<none>" when there is none.
std::string BytesOf(const ImageBase& image, int id) {
  MetaDataEntry entry;
  // Text entries are skipped, so only a binary entry under this id counts; a null data pointer is
  // swapped for an empty literal so the string constructor never receives null.
  if (image.GetMetaData().Find(id, entry) < 0 || entry.IsText()) return "<none>";
  return std::string(entry.GetData() ? entry.GetData() : "", entry.GetLength());
}

std::string Bytes(const void* data, std::size_t length) {
  // A raw byte copy, embedded zeros included, so binary expectations compare the exact in-memory
  // image of the values.
  return std::string(static_cast<const char*>(data), length);
}

// The reference format for matrix texts: 30 significant digits with trailing zeros dropped, e.g.
// 800 stays "800" while 0.1 becomes "0.100000000000000005551115123126".
std::string PrintfG30(double v) {
  char text[128];
  std::snprintf(text, sizeof(text), "%.30g", v);
  return text;
}

// Filled in place: copies of a rig do not take its identifier.
void MakeTwoCameraRig(Projection& rig) {
  KMatrix K;
  K[0][0] = 812.5, K[1][1] = 790.25, K[0][2] = 321.5, K[1][2] = 244.75;
  Pose pose;
  // Both cameras share K and pose but use different distortion types and coefficient counts, so
  // the rig text holds two distinct camera records.
  rig.AddPerspectiveCamera(pose, K, 640, 480, DISTYPE_DEF, {0.1, -0.05, 0.001, 0.002});
  rig.AddPerspectiveCamera(pose, K, 640, 480, DISTYPE_RADIAL, {0.2, 0.01});
  // Set last; the projection checks later search the written text for this identifier to show the
  // whole rig was serialised.
  rig.SetIdentifier("stereo head");
}

// A fresh camera has no valid item, a default R, an all-zero K and an empty rig.
TEST(Camera, NewCameraWritesNothing) {
  Camera<unsigned char> camera;
  for (int item = 0; item < CI_Count; ++item)
    EXPECT_FALSE(camera.IsValid(static_cast<CameraItem>(item))) << item;
  EXPECT_EQ(camera.GetR(), RMatrix());
  EXPECT_EQ(camera.GetK(), Matrix3x3<double>(MatrixZero));
  EXPECT_EQ(camera.GetProjection().GetNumCameras(), 0u);

  // An entry under an unrelated tag must survive an update that has nothing to write, and nothing
  // may be added beside it.
  camera.GetMetaData().AddTag("#[Other]", "kept");
  EXPECT_EQ(camera.UpdateMetaData(), 0);
  ASSERT_EQ(camera.GetMetaData().GetEntries().size(), 1u);
  EXPECT_EQ(TextOf(camera, "#[Other]"), "kept");
}

TEST(Camera, EveryItemWritesItsBinaryAndTextEntry) {
  PMatrix P;
  // The elements run -1, -0.75, ..., 1.75, all different, so a swapped or misplaced element
  // changes the bytes.
  for (int k = 0; k < 12; ++k) P.begin()[k] = 0.25 * k - 1.0;
  KMatrix K;
  K[0][0] = 800, K[0][2] = 320.5, K[1][1] = 780, K[1][2] = 240.25;
  RMatrix R;
  R.SetFromEulerAnglesXYZ(0.1, 0.2, 0.3);
  UUID id;
  ASSERT_TRUE(id.SetFromString("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
  const std::int32_t stamp[2] = {-5, 999999};
  const float orientation[3] = {0.5f, -1.25f, 0.1f};
  const double centre[3] = {1, 2, 3};
  const double focal = 0.1;
  Projection rig;
  MakeTwoCameraRig(rig);
  std::string rigText;
  ASSERT_EQ(rig.XMLWriteToString(rigText), 0);

  struct Case {
    CameraItem item;
    int id;
    const char* tag;
    std::string bytes;  // expected binary content
    std::string text;   // expected text; empty: not checked here
  };
  // Expected P text: twelve %.30g values joined by single spaces with no trailing space, unlike
  // the centre text "1 2 3 ", which ends in one.
  const std::string g30 = [&] {
    std::string s;
    for (int k = 0; k < 12; ++k) s += (k ? " " : "") + PrintfG30(P.begin()[k]);
    return s;
  }();
  // Orientation floats are written in fixed format with 30 decimals after widening, which is why
  // 0.1f shows its float error "0.100000001490116119384765625000".
  const Case cases[] = {
      {CI_Text, 5, "#[ASCII]", "free text", "free text"},
      {CI_PMatrix, 0, "#[PMatrix]", Bytes(P.begin(), 96), g30},
      {CI_TimeStamp, 2, "#[TimeStamp]", Bytes(stamp, 8), "-5 999999"},
      {CI_Orientation, 1, "#[Orientation]", Bytes(orientation, 12),
       "0.500000000000000000000000000000 -1.250000000000000000000000000000 "
       "0.100000001490116119384765625000"},
      {CI_Center, 8, "#[CVector]", Bytes(centre, 24), "1 2 3 "},
      {CI_RMatrix, 6, "#[RMatrix]", Bytes(R.begin(), 72), ""},
      {CI_KMatrix, 7, "#[KMatrix]", Bytes(K.begin(), 72), "800 0 320.5 0 780 240.25 0 0 1"},
      {CI_FocalLength, 14, "#[Focal Length]", Bytes(&focal, 8), "0.100000000000000005551115123126"},
      {CI_Projection, 16, "#[Projection]", "", ""},
      {CI_ReferenceUUID, 17, "#[Reference UUID]", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
       "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
  };
  // Byte counts in the order of cases: 9 characters of text, 12 doubles, two int32, three floats,
  // three doubles, nine doubles twice, one double, the projection (checked separately) and the
  // 36-character UUID text.
  const std::size_t sizes[] = {9, 96, 8, 12, 24, 72, 72, 8, 0, 36};

  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.tag);
    // A fresh camera for each case, so exactly the one item set below may be valid.
    Camera<float> camera;
    switch (c.item) {
      case CI_Text:
        camera.SetText("free text");
        break;
      case CI_PMatrix:
        camera.SetPMatrix(P);
        break;
      case CI_TimeStamp:
        camera.SetTimeStamp(stamp[0], stamp[1]);
        break;
      case CI_Orientation:
        camera.SetOrientation(0.5f, -1.25f, 0.1f);
        break;
      case CI_Center:
        camera.SetCenter(Vector3(1, 2, 3));
        break;
      case CI_RMatrix:
        camera.SetR(R);
        break;
      case CI_KMatrix:
        camera.SetK(K);
        break;
      case CI_FocalLength:
        camera.SetFocalLength(focal);
        break;
      case CI_Projection:
        camera.SetProjection(rig);
        break;
      case CI_ReferenceUUID:
        camera.SetReferenceUUID(id);
        break;
      default:
        break;
    }
    // Each setter must raise its own flag and no other.
    for (int other = 0; other < CI_Count; ++other)
      EXPECT_EQ(camera.IsValid(static_cast<CameraItem>(other)), other == c.item) << other;
    EXPECT_EQ(camera.UpdateMetaData(), 0);
    // One item gives exactly two entries: the binary one under c.id and the text one under c.tag.
    ASSERT_EQ(camera.GetMetaData().GetEntries().size(), 2u);
    const std::string bytes = BytesOf(camera, c.id);
    const std::string text = TextOf(camera, c.tag);
    // The projection is written as the rig's XML with every line break turned into a space, and
    // the binary entry holds the same text.
    if (c.item == CI_Projection) {
      // One line, and the binary entry holds the same text.
      EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
      std::string expected = rigText;
      for (char& ch : expected)
        if (ch == '\n' || ch == '\r') ch = ' ';
      // Makes sure the XML really had line breaks, so the one-line check above proves a
      // replacement took place.
      EXPECT_NE(rigText.find('\n'), std::string::npos);
      EXPECT_EQ(text, expected);
      EXPECT_EQ(bytes, expected);
      EXPECT_NE(text.find("stereo head"), std::string::npos);
    } else {
      // The length is checked on its own so a size mismatch is reported apart from differing
      // content.
      EXPECT_EQ(bytes.size(), sizes[k]);
      EXPECT_EQ(bytes, c.bytes);
      // The RMatrix text is left unchecked because its expected text is empty.
      if (!c.text.empty()) {
        EXPECT_EQ(text, c.text);
      }
    }
  }
}

TEST(Camera, MatrixTextsUseThirtySignificantDigits) {
  // Values span thirds, negative zero, extremes and inexact decimals; each text must equal
  // snprintf's %.30g, e.g. -0.0 gives "-0".
  const double values[] = {1.0 / 3.0, -0.0, 1e-300, 1e22, 123456.789, -2.5e-7, 0.1};
  for (double v : values) {
    SCOPED_TRACE(v);
    Camera<unsigned char> camera;
    camera.SetFocalLength(v);
    camera.UpdateMetaData();
    EXPECT_EQ(TextOf(camera, "#[Focal Length]"), PrintfG30(v));
  }
  // A reset rotation item written as it is: the identity.
  Camera<unsigned char> camera;
  // The default rotation, written back unchanged, prints as integers with no fraction digits.
  camera.SetR(camera.GetR());
  camera.UpdateMetaData();
  EXPECT_EQ(TextOf(camera, "#[RMatrix]"), "1 0 0 0 1 0 0 0 1");
}

// Writing meta data must neither depend on nor change the locale of the process (other threads
// run under it); the rig's XML text included.
TEST(Camera, UpdateMetaDataLeavesTheLocaleAlone) {
  // A numpunct facet with a comma decimal point, so any number written through the global C++
  // locale would show "812,5".
  struct CommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
  };
  // The C locale name is saved so it can be restored after the test switches it.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "C.utf8"), nullptr);
  // The global C++ locale gets the comma facet; the previous one is kept for restoring.
  const std::locale previous = std::locale::global(std::locale(std::locale(), new CommaDecimal));

  Camera<unsigned char> camera;
  camera.SetCenter(Vector3(0.5, 1.25, -3.75));
  Projection rig;
  MakeTwoCameraRig(rig);
  camera.SetProjection(rig);
  camera.SetOrientation(0.5f, 0.f, 0.f);
  EXPECT_EQ(camera.UpdateMetaData(), 0);
  // Both states are read before restoring, so the restore cannot hide a change made by
  // UpdateMetaData.
  const std::string now = std::setlocale(LC_ALL, nullptr);
  const bool stillComma = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point() == ',';

  // Restored before the expectations so a failing check cannot leave the process in the test
  // locale.
  std::locale::global(previous);
  std::setlocale(LC_ALL, before.c_str());

  EXPECT_EQ(now, "C.utf8");
  EXPECT_TRUE(stillComma);
  EXPECT_EQ(TextOf(camera, "#[CVector]"), "0.5 1.25 -3.75 ");
  EXPECT_EQ(TextOf(camera, "#[Orientation]").substr(0, 33), "0.500000000000000000000000000000 ");
  const std::string rigText = TextOf(camera, "#[Projection]");
  // The rig's XML must write its numbers with a dot even under the comma locale.
  EXPECT_NE(rigText.find("812.5"), std::string::npos) << rigText;
  EXPECT_EQ(rigText.find("812,5"), std::string::npos) << rigText;
}

TEST(Camera, RepeatedUpdatesReplaceAndLoweredFlagsKeepEntries) {
  Camera<unsigned char> camera;
  camera.SetText("first");
  camera.SetCenter(Vector3(1, 2, 3));
  // The first update writes four entries: binary and text for the text item and for the centre.
  camera.UpdateMetaData();
  camera.SetText("second");
  camera.UpdateMetaData();
  const auto& entries = camera.GetMetaData().GetEntries();
  // Still four after the second update: the text entries were replaced, not appended.
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(TextOf(camera, "#[ASCII]"), "second");
  EXPECT_EQ(BytesOf(camera, 5), "second");

  // Setting and then invalidating leaves the flag down, so the next update neither writes "third"
  // nor removes the earlier entries.
  camera.Invalidate(CI_Text);
  camera.SetText("third");
  camera.Invalidate(CI_Text);
  camera.Invalidate(CI_Center);
  EXPECT_FALSE(camera.IsValid(CI_Text));
  camera.UpdateMetaData();
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(TextOf(camera, "#[ASCII]"), "second");
  EXPECT_EQ(TextOf(camera, "#[CVector]"), "1 2 3 ");

  // An invalid reference identifier is no item.
  camera.SetReferenceUUID(UUID());
  EXPECT_FALSE(camera.IsValid(CI_ReferenceUUID));
  UUID id;
  ASSERT_TRUE(id.SetFromString("00000005-0001-0000-0000-000005000000"));
  camera.SetReferenceUUID(id);
  EXPECT_TRUE(camera.IsValid(CI_ReferenceUUID));
  camera.Invalidate(CI_ReferenceUUID);
  EXPECT_FALSE(camera.IsValid(CI_ReferenceUUID));

  // A projection matrix of another shape (read from a text file) is refused.
  PMatrix P;
  // A 2x2 matrix stands for one loaded from a text file of another shape.
  P.newsize(2, 2);
  P.set(0.0);
  Camera<unsigned char> bad;
  bad.SetPMatrix(P);
  testing::internal::CaptureStdout();
  // The update fails with -1, prints a "not 3x4" message and writes no entry at all.
  EXPECT_EQ(bad.UpdateMetaData(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("not 3x4"), std::string::npos);
  EXPECT_TRUE(bad.GetMetaData().GetEntries().empty());
}

TEST(Camera, CopiesCarryEveryItem) {
  Camera<float> source;
  // A 4x3 single-channel image; pixel 5 is marked so the copies can be checked for pixel data.
  source.Init(4, 3, 1);
  source.GetImageData()[5] = 2.5f;
  source.SetText("scene 7");
  source.SetTimeStamp(12, 34);
  Projection rig;
  MakeTwoCameraRig(rig);
  source.SetProjection(rig);
  source.SetOrientation(1.f, 2.f, 3.f);
  // Invalidated after setting, so the copies must carry the lowered flag too.
  source.Invalidate(CI_Orientation);

  Camera<float> assigned;
  // The target starts with a valid focal length; after assignment it must be invalid, showing
  // assignment replaces the flags rather than merging them.
  assigned.SetFocalLength(3.0);
  assigned = source;
  Camera<float> copied(source);
  // Clone is reached through ImageBase and must yield a Camera<float>.
  std::unique_ptr<ImageBase> cloned(source.Clone());
  auto* clone = dynamic_cast<Camera<float>*>(cloned.get());
  ASSERT_NE(clone, nullptr);

  for (const Camera<float>* c : {&assigned, &copied, clone}) {
    EXPECT_EQ(c->GetText(), "scene 7");
    EXPECT_TRUE(c->IsValid(CI_Text));
    EXPECT_TRUE(c->IsValid(CI_TimeStamp));
    EXPECT_TRUE(c->IsValid(CI_Projection));
    EXPECT_FALSE(c->IsValid(CI_Orientation));
    EXPECT_FALSE(c->IsValid(CI_FocalLength));
    std::int32_t s = 0, us = 0;
    c->GetTimeStamp(s, us);
    EXPECT_EQ(s, 12);
    EXPECT_EQ(us, 34);
    EXPECT_EQ(c->GetProjection().GetNumCameras(), 2u);
    EXPECT_EQ(c->GetProjection().GetIdentifier(), "stereo head");
    EXPECT_EQ(c->GetWidth(), 4u);
    EXPECT_EQ(c->GetImageData()[5], 2.5f);
  }

  // Resetting the items leaves pixels and meta data alone.
  source.UpdateMetaData();
  const std::size_t entries = source.GetMetaData().GetEntries().size();
  // Resetting clears the items, their flags, the text and the rig, but leaves written entries and
  // pixels as they are.
  source.ResetMetaData();
  EXPECT_FALSE(source.IsValid(CI_Text));
  EXPECT_EQ(source.GetText(), "");
  EXPECT_EQ(source.GetProjection().GetNumCameras(), 0u);
  EXPECT_EQ(source.GetMetaData().GetEntries().size(), entries);
  EXPECT_EQ(source.GetImageData()[5], 2.5f);
}

}  // namespace
}  // namespace TARV
