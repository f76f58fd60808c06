/*
 * Exercises ImageIO end to end with GoogleTest: how file names map to formats and extensions,
 * saving and loading native files, reading and writing binary PNM, the import chain's fallback
 * readers, and how each reader refuses truncated, oversized or endless input. Every file test
 * writes into a ScratchDir, builds images with Pattern and compares them byte for byte with
 * SamePixels. Diagnostics go to stdout, so most tests capture it around the call and search it for
 * the expected message. Failing reads are also checked for leaving the target image as it was. The
 * last test loads into typed images and checks that values are converted to the target's own
 * storage type.
 */
#include "Base/Image/ImageIO.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Base/Image/Image.h"
#include "Base/Image/ImageFileTestSupport.h"
#include "Base/Image/TypedImageTestSupport.h"

namespace TARV {
namespace {

using testsupport::Bytes;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::Typed;
using testsupport::TypedValues;
using testsupport::WriteBytes;

// A valid identifier string. Tests set it on images and look for it after a save or load to tell a
// kept identifier from a newly made one.
const std::string kSomeID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// A width x height image whose byte i holds i * 3 + 1.
ImageBase Pattern(unsigned width, unsigned height, unsigned channels,
                  ImageBase::StorageType type = ImageBase::ST_unsignedchar) {
  // Storage is allocated by the constructor, so GetSizeInBytes already counts width × height ×
  // channels × the type's byte size.
  ImageBase image(width, height, channels, type);
  // Each byte is truncated to unsigned char, so the pattern wraps: byte 100 holds 301, stored as
  // 45. For short or float images the same bytes form other values, which is fine because only
  // bytes are compared.
  for (std::size_t i = 0; i < image.GetSizeInBytes(); ++i) image.GetImageData()[i] = i * 3 + 1;
  return image;
}

// Compares size and raw bytes only. Colour model, identifier and meta data are not part of the
// comparison and are checked separately where they matter.
bool SamePixels(const ImageBase& a, const ImageBase& b) {
  return a.GetSizeInBytes() == b.GetSizeInBytes() &&
         std::memcmp(a.GetImageData(), b.GetImageData(), a.GetSizeInBytes()) == 0;
}

TEST(ImageIOFileNames, FormatsAndExtensionsFollowTheTable) {
  // Each name with the format GetFileFormat must report. A name without an extension, or ending in
  // a bare dot, falls back to the native format.
  const struct {
    const char* name;
    FileFormat format;
  } formats[] = {
      {"photo", FF_kov},  {"a.KOV", FF_kov}, {"old.dir/file", FF_kov}, {"a.pnm", FF_ppm},
      {"a.PGM", FF_pgm},  {"a.jpe", FF_jpg}, {"a.Tiff", FF_tif},       {"a.png", FF_png},
      {"a.vff", FF_viff}, {"a.exr", FF_exr}, {"a.s3tc", FF_dds},       {"a.gravlen", FF_raw},
      {"a.bmp", FF_bmp},  {"a.pbm", FF_pbm}, {"a.f32", FF_real32},     {"a.gif", FF_unknown},
      {"name.", FF_kov},
  };
  // The name goes into the failure message, so a failing row in the table can be identified.
  for (const auto& f : formats) EXPECT_EQ(ImageIO::GetFileFormat(f.name), f.format) << f.name;

  // AppendExtension_ cases. An empty name becomes "out___" plus the extension. A different
  // extension is appended after the existing one. A matching one, compared without regard to case,
  // is kept. A trailing dot is completed rather than doubled.
  const struct {
    const char* name;
    const char* extension;
    const char* result;
  } names[] = {
      {"", "kov", "out___.kov"},
      {"photo", "kov", "photo.kov"},
      {"a.png", "kov", "a.png.kov"},
      {"IMG.PNG", "png", "IMG.PNG.png"},
      {"a.kov", "KOV", "a.kov"},
      {"name.", "kov", "name.kov"},
      {"dir.d/photo", "jpg", "dir.d/photo.jpg"},
  };
  for (const auto& n : names) {
    EXPECT_EQ(ImageIO::AppendExtension_(n.name, n.extension), n.result) << n.name;
  }

  EXPECT_EQ(ImageIO::GetExtension(FF_viff), "vif");
  EXPECT_EQ(ImageIO::GetExtension(FF_real32), "real32");
  // GetExtension prints a warning for a format it has no case for. Capturing stdout lets the test
  // check that text while it returns the empty string.
  testing::internal::CaptureStdout();
  EXPECT_EQ(ImageIO::GetExtension(FF_auto), "");
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "TARV::ImageIO::GetExtension\n  Unknown FileFormat 4242 Please add switch case\n"),
            std::string::npos);
}

// Formats that Save cannot write must return their code, print their reason and leave no file
// behind, so callers never find a half-written file.
TEST(ImageIOSave, RefusedFormatsWriteNothing) {
  ScratchDir dir;
  const ImageBase image = Pattern(4, 3, 1);
  const struct {
    const char* name;
    FileFormat format;
    int result;
    std::string message;
  } cases[] = {
      {"x.exr", FF_auto, -1, "TARV::ImageIO::Save\n  Image not even tried to be written\n"},
      {"x.dds", FF_dds, -1, "Image not even tried to be written"},
      {"x.raw", FF_auto, -7,
       "writing raw4096 is not (yet) implemented in TARV, only on WIN32 gravlen grab "
       "application."},
      {"x.f32", FF_auto, -1,
       "Unknown image file format for saving " + dir.Path("x.f32") + "Nothing saved!\n"},
      {"x.png", static_cast<FileFormat>(11), -1, "Unknown image file format for saving "},
  };
  // Every case saves the same 4 × 3 grey image, so only the format or name decides the result.
  for (const auto& c : cases) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::Save(dir.Path(c.name), image, c.format), c.result) << c.name;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.name << ": " << out;
    EXPECT_FALSE(Exists(dir.Path(c.name))) << c.name;
  }

  // A default-constructed image has storage ST_invalid, and Save refuses it before any format is
  // looked at.
  ImageBase invalid;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ImageIO::Save(dir.Path("empty"), invalid), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "cannot save images with StoragType ST_invalid. "),
            std::string::npos);
}

// Round trip through the native format. The float BGR image has an ROI, one binary meta data entry
// and one text entry, so the test can see which of them the native file keeps.
TEST(ImageIONative, SaveAndLoadKeepPixelsIdentifierAndBinaryMetaData) {
  ScratchDir dir;
  ImageBase image = Pattern(6, 4, 3, ImageBase::ST_float);
  image.SetColorModel(ImageBase::CM_BGR);
  image.SetUUID(UUID(kSomeID));
  image.SetROICorners(1, 1, 5, 3);
  const int pose[3] = {1, 2, 3};
  image.GetMetaData().Add(4, sizeof pose, pose);
  image.GetMetaData().AddTag("#[Camera]", "text entries stay out of native files");

  // The default save names "photo" photo.kov and gives the written image a new identifier; the
  // caller's image is untouched.
  const ImageBase before(image);
  // Save without a format picks the native writer and appends ".kov" to a name that has no
  // extension.
  ASSERT_EQ(ImageIO::Save(dir.Path("photo"), image), 0);
  EXPECT_TRUE(SamePixels(image, before));
  EXPECT_EQ(image.GetUUID().GetString(), kSomeID);
  // Both entries are still on the caller's image; whatever Save changes, it changes on a copy.
  EXPECT_EQ(image.GetMetaData().GetEntries().size(), 2u);
  ASSERT_TRUE(Exists(dir.Path("photo.kov")));

  ImageBase loaded;
  ASSERT_EQ(ImageIO::Load(dir.Path("photo.kov"), loaded), 0);
  EXPECT_TRUE(SamePixels(loaded, image));
  EXPECT_EQ(loaded.GetColorModel(), ImageBase::CM_BGR);
  EXPECT_TRUE(loaded.GetUUID().IsValid());
  // The written copy got a new identifier, so the loaded one is valid but differs from kSomeID.
  EXPECT_NE(loaded.GetUUID().GetString(), kSomeID);
  unsigned ulx, uly, lrx, lry;
  loaded.GetROICorners(ulx, uly, lrx, lry);
  EXPECT_EQ(ulx, 1u);
  EXPECT_EQ(lry, 3u);
  // Only the binary entry comes back. The text entry added with AddTag is not stored in native
  // files.
  ASSERT_EQ(loaded.GetMetaData().GetEntries().size(), 1u);
  const MetaDataEntry& entry = loaded.GetMetaData().GetEntries()[0];
  EXPECT_EQ(entry.GetTagID(), 4);
  ASSERT_EQ(entry.GetLength(), static_cast<int>(sizeof pose));
  EXPECT_EQ(std::memcmp(entry.GetData(), pose, sizeof pose), 0);

  // Without forcing, a valid identifier is kept; a native file under a ".png" name still loads
  // through the native reader.
  ASSERT_EQ(ImageIO::Write_(dir.Path("same.png"), image, false, false), 0);
  ASSERT_EQ(ImageIO::Load(dir.Path("same.png.kov"), loaded), 0);
  EXPECT_EQ(loaded.GetUUID().GetString(), kSomeID);
  // Renaming gives a native file a ".png" name. Loading it back as float shows that the reader
  // follows the file's contents, not its extension.
  std::rename(dir.Path("same.png.kov").c_str(), dir.Path("native.png").c_str());
  ImageBase again;
  ASSERT_EQ(ImageIO::Load(dir.Path("native.png"), again), 0);
  EXPECT_EQ(again.GetStorageType(), ImageBase::ST_float);
}

// Points HOME at the scratch directory so that "~/tilde" resolves inside it.
TEST(ImageIONative, LeadingTildeMeansTheHomeDirectory) {
  ScratchDir dir;
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  setenv("HOME", dir.Path("").c_str(), 1);
  // Both results are stored before HOME is restored, and only checked afterwards. That way HOME is
  // put back even if a later check fails.
  const int saveResult = ImageIO::Save("~/tilde", Pattern(3, 3, 1));
  ImageBase loaded;
  const int loadResult = ImageIO::Load("~/tilde.kov", loaded);
  if (home) {
    setenv("HOME", saved.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  EXPECT_EQ(saveResult, 0);
  EXPECT_EQ(loadResult, 0);
  EXPECT_TRUE(Exists(dir.Path("tilde.kov")));
  EXPECT_EQ(loaded.GetWidth(), 3u);
}

// Each way a native read can fail has its own code: -1 for a missing file, -2 for a file too short
// for its header, -5 for pixels cut three bytes short.
TEST(ImageIONative, ReadFailuresHaveTheirCodes) {
  ScratchDir dir;
  ImageBase image;
  EXPECT_EQ(ImageIO::Load(dir.Path("missing.kov"), image), -1);
  WriteBytes(dir.Path("two"), "KO");
  EXPECT_EQ(ImageIO::Load(dir.Path("two"), image), -2);

  ASSERT_EQ(ImageIO::Write_(dir.Path("a"), Pattern(4, 4, 1)), 0);
  const std::string bytes = ReadBytes(dir.Path("a.kov"));
  WriteBytes(dir.Path("short.kov"), bytes.substr(0, bytes.size() - 3));
  EXPECT_EQ(ImageIO::Load(dir.Path("short.kov"), image), -5);

  // Unsupported versions are a failure, not an empty image reported as success.
  std::string version = bytes;
  version[7] = 0x4a;  // 330
  WriteBytes(dir.Path("version.kov"), version);
  testing::internal::CaptureStdout();
  // Only a negative result is required here; the message must name the version the reader found.
  EXPECT_LT(ImageIO::Load(dir.Path("version.kov"), image), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("unsupported version number (330)"),
            std::string::npos);
  // Read_ on a name without extension also reports a missing file as -1.
  EXPECT_EQ(ImageIO::Read_(dir.Path("missing"), image), -1);
}

// Table-driven test of ImportImagePnm_ on in-memory streams. Each case gives header and pixel
// bytes, the channel count passed in, the expected result, storage type and bit depth, the bytes
// after reading, and the diagnostic, if any.
TEST(ImageIOPnm, ReadsHeadersMetaDataCommentsAndWideValues) {
  struct Case {
    const char* what;
    std::string header;
    std::string pixels;
    unsigned channels;
    int result;
    ImageBase::StorageType type;
    int bitDepth;
    std::string values;  // the bytes of the image after reading
    const char* message;
  };
  // The identifier in the comment form the PNM writer uses: a "#[UUID]" tag line, then the value
  // on its own comment line.
  const std::string id = "#[UUID]\n# " + kSomeID + "\n";
  const Case cases[] = {
      {"grey", "P5\n3 1\n255\n", "\x01\x02\x03", 1, 0, ImageBase::ST_unsignedchar, 8,
       "\x01\x02\x03", ""},
      {"comments everywhere", "P5 # plain comment\n" + id + "3\n# more\n1 255\n", "abc", 1, 0,
       ImageBase::ST_unsignedchar, 8, "abc", ""},
      {"colour", "P6 1 1 255\n", "xyz", 3, 0, ImageBase::ST_unsignedchar, 8, "xyz", ""},
      {"12 bits in order", "P5\n2 1\n4095\n", std::string("\x01\x0f\xff\x00", 4), 1, 0,
       ImageBase::ST_unsignedshortint, 12, std::string("\x01\x0f\xff\x00", 4), ""},
      {"12 bits swapped", "P5\n2 1\n4095\n", std::string("\x0f\xff\x00\x01", 4), 1, 0,
       ImageBase::ST_unsignedshortint, 12, std::string("\xff\x0f\x01\x00", 4),
       "Max. value > 4095 : Swapping LSB and MSB!"},
      {"16 bits", "P5\n2 1\n65535\n", std::string("\x01\x02\x00\x03", 4), 1, 0,
       ImageBase::ST_unsignedshortint, 16, std::string("\x02\x01\x03\x00", 4),
       "Max. value > 65535 : Swapping LSB and MSB!"},
      {"other maximum", "P5\n3 1\n100\n", "abc", 1, -1, ImageBase::ST_invalid, 0, "",
       "unsupported maximal value 100"},
      {"magic", "Q5\n3 1\n255\n", "abc", 1, -1, ImageBase::ST_invalid, 0, "",
       "invalid magic cookie"},
      {"short", "P5\n3 2\n255\n", "abc", 1, -1, ImageBase::ST_invalid, 0, "",
       "error reading from ifs"},
      {"no size", "P5\n3\n", "", 1, -1, ImageBase::ST_invalid, 0, "", "error reading from ifs"},
      {"ends at the maximum", "P5 41111 4095 4095", "", 1, -1, ImageBase::ST_invalid, 0, "",
       "error reading from ifs"},
      {"absurd size", "P6\n4294967295 4294967295\n255\n", "abc", 3, -1, ImageBase::ST_invalid, 0,
       "", "invalid image size"},
      {"zero size", "P5\n0 5\n255\n", "abc", 1, -1, ImageBase::ST_invalid, 0, "",
       "invalid image size"},
      // Headers that announce far more than follows: refused before anything is allocated.
      {"ends behind the maximum", "P5\n3 555755155\n255", "", 1, -1, ImageBase::ST_invalid, 0, "",
       "error reading from ifs"},
      {"blank but no pixels", "P5\n3 555755155\n255\n", "", 1, -1, ImageBase::ST_invalid, 0, "",
       "error reading from ifs"},
      {"wide and narrow", "P6\n1 357913941\n65535\n", "abcdef", 3, -1, ImageBase::ST_invalid, 0, "",
       "error reading from ifs"},
      {"comment ends it", "P5\n3 555755155\n#[UUID]", "", 1, -1, ImageBase::ST_invalid, 0, "",
       "error reading from ifs"},
  };
  // The stream is opened in binary mode so that pixel bytes such as 0x00 or 0xff reach the reader
  // unchanged.
  for (const Case& c : cases) {
    std::istringstream is(c.header + c.pixels, std::ios::binary);
    // A 2 × 2 float target that already holds pixels. A refused read must leave its type, width
    // and empty meta data as they were, because the reader only swaps in a fully read image at the
    // end.
    ImageBase image(2, 2, 1, ImageBase::ST_float);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::ImportImagePnm_(is, image, c.channels), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    // An empty expected message means the reader must print nothing at all, so a swap warning
    // appearing in the "in order" case would fail the test.
    if (*c.message == '\0') {
      EXPECT_EQ(out, "") << c.what;
    } else {
      EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    }
    if (c.result != 0) {
      // A failed read leaves the image as it was.
      EXPECT_EQ(image.GetStorageType(), ImageBase::ST_float) << c.what;
      EXPECT_EQ(image.GetWidth(), 2u) << c.what;
      EXPECT_TRUE(image.GetMetaData().GetEntries().empty()) << c.what;
      continue;
    }
    // In the 12-bit swapped case the reader sees bytes 0f ff 00 01. Byte 1 is 0xff, above 0x0f, so
    // every pair is swapped into ff 0f 01 00. In the in-order case bytes 1 and 3 are 0x0f and
    // 0x00, so nothing is swapped.
    EXPECT_EQ(image.GetStorageType(), c.type) << c.what;
    EXPECT_EQ(image.GetBitDepth(), c.bitDepth) << c.what;
    EXPECT_EQ(image.GetChannelCount(), c.channels);
    EXPECT_EQ(
        std::string(reinterpret_cast<const char*>(image.GetImageData()), image.GetSizeInBytes()),
        c.values)
        << c.what;
  }

  // The "#[UUID]" line becomes a text entry; plain comments are skipped.
  std::istringstream is("P5 # plain comment\n" + id + "3\n# more\n1 255\nabc", std::ios::binary);
  // A default, untyped image, so the reader fills it directly without a conversion step.
  ImageBase image;
  ASSERT_EQ(ImageIO::ImportImagePnm_(is, image, 1), 0);
  ASSERT_EQ(image.GetMetaData().GetEntries().size(), 1u);
  EXPECT_EQ(image.GetMetaData().GetEntries()[0].GetTag(), "#[UUID]");
  EXPECT_EQ(image.GetMetaData().GetEntries()[0].GetText(), kSomeID);
}

// A PPM save followed by a load must carry the identifier and every text tag through the comment
// lines of the header.
TEST(ImageIOPnm, SavedFilesCarryTheIdentifierBackThroughLoad) {
  ScratchDir dir;
  ImageBase image = Pattern(5, 3, 3);
  image.SetUUID(UUID(kSomeID));
  image.GetMetaData().AddTag("#[Note]", "kept in the comment");
  ASSERT_EQ(ImageIO::Save(dir.Path("a.ppm"), image, FF_auto, false, 80, false), 0);
  const std::string bytes = ReadBytes(dir.Path("a.ppm"));
  EXPECT_EQ(bytes.substr(0, 3), "P6\n");
  EXPECT_NE(bytes.find("#[UUID]\n# " + kSomeID + "\n"), std::string::npos);
  EXPECT_NE(bytes.find("\n5 3\n255\n"), std::string::npos);

  ImageBase loaded;
  ASSERT_EQ(ImageIO::Load(dir.Path("a.ppm"), loaded), 0);
  EXPECT_TRUE(SamePixels(loaded, image));
  EXPECT_EQ(loaded.GetColorModel(), ImageBase::CM_RGB);
  EXPECT_TRUE(loaded.GetUUID().IsValid());
  EXPECT_EQ(loaded.GetUUID().GetString(), kSomeID);
  MetaDataEntry note;
  EXPECT_GE(loaded.GetMetaData().Find("#[Note]", note), 0);
  EXPECT_EQ(note.GetText(), "kept in the comment");

  // Without the line the identifier stays nil.
  WriteBytes(dir.Path("plain.pgm"), "P5\n2 2\n255\nabcd");
  // The identifier is set before loading a file that has no "#[UUID]" line. A nil identifier
  // afterwards shows that Load reset it rather than keeping the old one.
  loaded.SetUUID(UUID(kSomeID));
  ASSERT_EQ(ImageIO::Load(dir.Path("plain.pgm"), loaded), 0);
  EXPECT_FALSE(loaded.GetUUID().IsValid());
  EXPECT_EQ(loaded.GetColorModel(), ImageBase::CM_Grey);
}

TEST(ImageIOPnm, SaveChoosesTheWriterByValueSizeAndChannels) {
  ScratchDir dir;
  // One channel under a ".ppm" name is written as P5.
  ASSERT_EQ(ImageIO::Save(dir.Path("grey.ppm"), Pattern(4, 2, 1)), 0);
  EXPECT_EQ(ReadBytes(dir.Path("grey.ppm")).substr(0, 3), "P5\n");

  // Three channels under a ".pgm" name are converted to grey first.
  ImageBase colour(2, 1, 3, ImageBase::ST_unsignedchar);
  // Two pixels, one light grey at 200 in each channel and one black. Their grey values are 200
  // (0xc8) and 0, which are the last two bytes of the file.
  const unsigned char rgb[6] = {200, 200, 200, 0, 0, 0};
  colour.CopyIn(rgb);
  ASSERT_EQ(ImageIO::Save(dir.Path("colour.pgm"), colour), 0);
  const std::string grey = ReadBytes(dir.Path("colour.pgm"));
  EXPECT_EQ(grey.substr(0, 3), "P5\n");
  EXPECT_EQ(grey.substr(grey.size() - 2), std::string("\xc8\x00", 2));
  // The grey conversion works on a copy; the caller's image keeps its three channels.
  EXPECT_EQ(colour.GetChannelCount(), 3u);

  // Sixteen-bit values are not for the own writer: ImageMagick writes them under the name.
  ImageBase wide = Pattern(3, 2, 1, ImageBase::ST_unsignedshortint);
  ASSERT_EQ(ImageIO::Save(dir.Path("wide.pgm"), wide), 0);
  ImageBase loaded;
  ASSERT_EQ(ImageIO::Load(dir.Path("wide.pgm"), loaded), 0);
  EXPECT_EQ(loaded.GetStorageType(), ImageBase::ST_unsignedshortint);
  EXPECT_TRUE(SamePixels(loaded, wide));

  // Four channels go to ImageMagick, which writes a colour file under the name.
  ASSERT_EQ(ImageIO::Save(dir.Path("four.ppm"), Pattern(2, 2, 4)), 0);
  EXPECT_TRUE(Exists(dir.Path("four.ppm")));

  // P6 holds red first: a BGR image is written in that order.
  ImageBase bgr(1, 1, 3, ImageBase::ST_unsignedchar);
  // In the BGR model these bytes mean blue 255, green 10, red 0. The file must hold them reversed,
  // as 00 0a ff.
  const unsigned char blue[3] = {255, 10, 0};
  bgr.CopyIn(blue);
  bgr.SetColorModel(ImageBase::CM_BGR);
  ASSERT_EQ(ImageIO::Save(dir.Path("blue.ppm"), bgr), 0);
  EXPECT_EQ(ReadBytes(dir.Path("blue.ppm")).substr(ReadBytes(dir.Path("blue.ppm")).size() - 3),
            std::string("\x00\x0a\xff", 3));

  // Planes are no interleaved pixels: refused instead of written as garbage.
  const ImageBase planar(2, 2, 3, ImageBase::ST_unsignedchar, false);
  // Both the PNM writer and the PNG path must print the planar refusal and leave no file behind.
  for (const char* name : {"planar.ppm", "planar.png"}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::Save(dir.Path(name), planar), -1) << name;
    EXPECT_NE(testing::internal::GetCapturedStdout().find("planar images"), std::string::npos);
    EXPECT_FALSE(Exists(dir.Path(name))) << name;
  }
}

TEST(ImageIOImport, FallbackReadersTakeWhatTheOthersRefuse) {
  ScratchDir dir;
  // A 16-bit PNG is refused by ImageMagick (two bytes per value) and read by OpenCV as BGR.
  cv::Mat wide(3, 4, CV_16UC3, cv::Scalar(256 * 10, 256 * 20, 256 * 30));
  // cv::imwrite takes the Scalar's channels in BGR order, so the file holds blue 2560, green 5120
  // and red 7680.
  ASSERT_TRUE(cv::imwrite(dir.Path("wide.png"), wide));
  ImageBase image;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ImageIO::ImportMagickPP(dir.Path("wide.png"), image, true), -4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Invalid depth 2 byte given (maybe unfinished code)!"),
            std::string::npos);
  testing::internal::CaptureStdout();
  // The load goes on to OpenCV, which gives 8-bit BGR. 2560 / 256 = 10 ends up in byte 0 and 7680
  // / 256 = 30 in byte 2.
  ASSERT_EQ(ImageIO::Load(dir.Path("wide.png"), image), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(image.GetStorageType(), ImageBase::ST_unsignedchar);
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_BGR);
  EXPECT_EQ(image.GetWidth(), 4u);
  EXPECT_EQ(image.GetImageData()[0], 10);
  EXPECT_EQ(image.GetImageData()[2], 30);
  EXPECT_EQ(ImageIO::ImportOpenCV(dir.Path("missing.png"), image), -1);

  // Raw float file of 8 x 9 values, read last in the chain.
  Bytes real32;
  // A raw float file: 520 zero bytes, then width 8 and height 9 as 32-bit values, then zeros up to
  // 1024 bytes (520 + 8 = 528, so 496 more). After that come 8 × 9 = 72 floats.
  real32.Zeros(520).U32(8).U32(9).Zeros(1024 - 528);
  for (int i = 0; i < 72; ++i) {
    const float v = 0.5f * i;
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    real32.U32(bits);
  }
  WriteBytes(dir.Path("depth.f32"), real32.str());
  testing::internal::CaptureStdout();
  ASSERT_EQ(ImageIO::Load(dir.Path("depth.f32"), image), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(image.GetStorageType(), ImageBase::ST_float);
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_Grey);
  EXPECT_EQ(image.GetHeight(), 9u);
  // Pixel (7, 8) is value index 8 × 8 + 7 = 71, which holds 0.5 × 71 = 35.5.
  EXPECT_EQ(image.PixelValue<float>(7, 8, 0), 35.5f);

  // What no reader takes fails with the last reader's result.
  WriteBytes(dir.Path("text.txt"), "just some text\n");
  testing::internal::CaptureStdout();
  // Plain text is taken by no reader, so the chain returns the last reader's -1.
  EXPECT_EQ(ImageIO::Load(dir.Path("text.txt"), image), -1);
  testing::internal::GetCapturedStdout();
}

// ImportReal32_ cases. Width and height go into the header, and valueBytes zero bytes follow it.
// "fits" needs 8 × 8 × 4 = 256 bytes. The test expects width 7 to be refused even though 224 = 7 ×
// 8 × 4 bytes are present.
TEST(ImageIOImport, RawFloatFilesNeedTheirSizeAndAllValues) {
  const struct {
    const char* what;
    std::uint32_t width, height;
    std::size_t valueBytes;
    int result;
  } cases[] = {
      {"fits", 8, 8, 256, 0},
      {"width 7", 7, 8, 224, -1},
      {"height 8193", 8, 8193, 0, -1},
      {"short", 8, 8, 255, -1},
      {"largest size, no values", 8192, 8192, 0, -1},
  };
  for (const auto& c : cases) {
    // Zeros(496 + valueBytes) completes the 1024-byte header and then supplies the value bytes.
    std::istringstream is(
        Bytes().Zeros(520).U32(c.width).U32(c.height).Zeros(496 + c.valueBytes).str(),
        std::ios::binary);
    // A target two pixels wide, so a refused read shows up as an unchanged width of 2.
    ImageBase image = Pattern(2, 1, 1);
    EXPECT_EQ(ImageIO::ImportReal32_(is, image), c.result) << c.what;
    EXPECT_EQ(image.GetWidth(), c.result == 0 ? c.width : 2u) << c.what;
  }
  // A stream that has already failed is refused with -1 before anything is read.
  std::istringstream failed;
  failed.setstate(std::ios::failbit);
  ImageBase image;
  EXPECT_EQ(ImageIO::ImportReal32_(failed, image), -1);
}

TEST(ImageIOImport, Raw4096FilesByPrefixAndHeaderKeys) {
  ScratchDir dir;
  // Builds a header of an exact length: the first line, the key lines, then spaces up to the given
  // length. The pixel data starts right after it.
  const auto header = [](const std::string& first, std::size_t length, const std::string& keys) {
    std::string h = first + "\n" + keys;
    h.resize(length, ' ');
    return h;
  };
  const struct {
    const char* what;
    std::string contents;
    int result;
  } cases[] = {
      {"0512 uses 330 bytes", header("0512", 330, "RowInc=3\nRows=2\n") + "abcdef", 0},
      {"RAW4096", header("RAW4096 cam", 4096, "Rows=2\nRowInc=3\n") + "abcdef", 0},
      {"first line short", "ab\n" + std::string(400, 'x'), -2},
      {"unknown prefix", "RAW1234\n" + std::string(400, 'x'), -3},
      {"no Rows", header("1024", 1024, "RowInc=3\n") + "abcdef", -4},
      {"short pixels", header("2048", 2048, "RowInc=3\nRows=2\n") + "abcde", -4},
      {"absurd size", header("1024", 1024, "RowInc=4000000000\nRows=4000000000\n") + "ab", -4},
  };
  for (const auto& c : cases) {
    WriteBytes(dir.Path("cam.raw"), c.contents);
    ImageBase image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::ImportRAW4096(dir.Path("cam.raw"), image), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.result != 0) {
      // Every refusal, whatever its code, leaves the image empty.
      EXPECT_TRUE(image.IsEmpty()) << c.what;
      continue;
    }
    EXPECT_NE(out.find("found dim 3x2"), std::string::npos) << out;
    EXPECT_EQ(image.GetColorModel(), ImageBase::CM_Bayer_RGGB);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetImageData()), 6), "abcdef");
  }
  ImageBase untouched;
  // A missing file fails with -1 before any header is read.
  EXPECT_EQ(ImageIO::ImportRAW4096(dir.Path("missing.raw"), untouched), -1);

  unsigned value = 5;
  testing::internal::CaptureStdout();
  // GetHeaderValue_ finds the key, reads the number up to the next line feed and prints it.
  EXPECT_EQ(ImageIO::GetHeaderValue_("a\nRows=17\nb", "Rows=", value), 0);
  EXPECT_EQ(value, 17u);
  EXPECT_EQ(ImageIO::GetHeaderValue_("Rows=17", "Rows=", value), 0);  // no line feed: unchanged
  EXPECT_EQ(ImageIO::GetHeaderValue_("a\nb", "Rows=", value), -1);
  // The output has only one "valueStr" line. So the call on "Rows=17" without a line feed returned
  // 0 without parsing, and the call without the key printed "not found!".
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "valueStr=17 : 17\nnot found!\n");
}

TEST(ImageIOImport, RadianceHeadersAreParsedButNothingUndecodedIsReturned) {
  ScratchDir dir;
  // A valid RADIANCE header: magic line, a comment, the format, and the empty line that ends the
  // header. The resolution line follows in each case.
  const std::string head = "#?RADIANCE\n# made by hand\nFORMAT=32-bit_rle_rgbe\n\n";
  const struct {
    const char* what;
    std::string contents;
    int result;
    const char* message;
  } cases[] = {
      {"magic", "#?RADIANC\n", -2, ""},
      {"format", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n", -5,
       "Only 32-bit_rle_rgbe FORMAT supported but FORMAT=32-bit_rle_xyze found. Failed to load."},
      {"no resolution", head, -8, "expected +Y or -Y but failed."},
      {"bad X", head + "-Y 2 +Z 3\n", -9, "expected +X or -X but failed."},
      {"new compression", head + "-Y 2 +X 3\n" + std::string("\x02\x02\x00\x07\x02\x02\x00\x07", 8),
       -99, "unsupported new RADIANCE compression detected in line y=1"},
      {"old run scheme", head + "-Y 1 +X 3\n" + std::string("\x01\x01\x01\x07", 4), -99,
       "unsupported old RADIANCE run scheme in line y=0"},
      {"flat", head + "-Y 1 +X 3\n" + std::string(12, 'a'), -99,
       "sorry, RADAINCE not completely implemented TODO: RLE (un-)compression is missing."},
      {"rows missing", head + "-Y 3000000 +X 3000000\nabcd", -99, "does not fit the file"},
      {"resolution ends the file", head + "-Y 20000 +X 20000", -99,
       "RADIANCE pixel data end in line y=0"},
      {"fewer rows than announced",
       head + "-Y 20000 +X 20000\n" + std::string("\x02\x02\x00\x07", 4), -99,
       "RADIANCE pixel data end in line y=1"},
  };
  // Every case, including well-formed pixel data, must return an error. The reader decodes no
  // pixels.
  for (const auto& c : cases) {
    WriteBytes(dir.Path("sky.hdr"), c.contents);
    // Compared with a fresh Pattern after the read, so any write into the target is caught.
    ImageBase image = Pattern(2, 1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::ImportRADIANCE(dir.Path("sky.hdr"), image), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    // Nothing is decoded, so nothing is built: the image stays as it was.
    EXPECT_TRUE(SamePixels(image, Pattern(2, 1, 1))) << c.what;
  }
}

// Data that never ends is refused at once: a device by every entry to the chain, and endless
// header lines by the line readers, which stop at their limit.
TEST(ImageIOImport, InputWithoutEndIsRefused) {
  // Line readers must stop at their limit on a 200000-byte line and report the step they were on,
  // rather than reading on without end.
  ScratchDir dir;
  const struct {
    const char* what;
    std::string header;
    int result;
    const char* message;
  } lines[] = {
      {"endless first line", std::string(200000, 'a'), -2, ""},
      {"endless header line", "#?RADIANCE\n" + std::string(200000, 'F'), -8,
       "expected +Y or -Y but failed."},
      {"endless resolution line",
       "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n-Y" + std::string(200000, ' '), -8,
       "expected +Y or -Y but failed."},
  };
  for (const auto& c : lines) {
    WriteBytes(dir.Path("sky.hdr"), c.header);
    ImageBase image = Pattern(2, 1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::ImportRADIANCE(dir.Path("sky.hdr"), image), c.result) << c.what;
    EXPECT_NE(testing::internal::GetCapturedStdout().find(c.message), std::string::npos) << c.what;
  }

  // A directory and two character devices. None of them is a regular file, so Load and ImportImage
  // must both refuse with -1 and print why.
  const std::vector<std::string> devices = {dir.Path(""), "/dev/zero", "/dev/urandom"};
  for (const std::string& device : devices) {
    // Devices that cannot be opened on this machine are skipped rather than failed.
    if (device.rfind("/dev/", 0) == 0 && !std::ifstream(device)) continue;
    ImageBase image = Pattern(2, 1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::Load(device, image), -1) << device;
    EXPECT_EQ(ImageIO::ImportImage(device, image), -1) << device;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("it is no regular file"), std::string::npos) << out;
    // Both entries refused before reading, so the target is byte for byte unchanged.
    EXPECT_TRUE(SamePixels(image, Pattern(2, 1, 1))) << device;
  }
}

TEST(ImageIOImport, JpegQualityOutOfRangeFallsBackToFull) {
  ScratchDir dir;
  // One quality above 100 and one below 0. Each must print the warning and still save at full
  // quality.
  for (int quality : {150, -5}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::Save(dir.Path("q"), Pattern(8, 8, 3), FF_jpg, false, quality), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "The quality " + std::to_string(quality) +
                  " is out of valid range 0..100 % falling back to 100% full quality."),
              std::string::npos);
    EXPECT_TRUE(Exists(dir.Path("q.jpg")));
  }
  // photo.JPG saved by extension becomes photo.JPG.jpg.
  ASSERT_EQ(ImageIO::Save(dir.Path("photo.JPG"), Pattern(8, 8, 3)), 0);
  // The ".JPG" extension is not matched without regard to case here, so ".jpg" is appended and no
  // file named photo.JPG is created.
  EXPECT_TRUE(Exists(dir.Path("photo.JPG.jpg")));
  EXPECT_FALSE(Exists(dir.Path("photo.JPG")));
}

// Each case's bytes written to `file` and loaded: a result of 0 with an image `width` pixels
// wide, or a refusal whose output holds `refusal`.
struct LoadCase {
  // Label printed with any failure of this case.
  const char* what;
  // Bytes written to the file before loading.
  std::string bytes;
  // Expected Load result: 0 for a load that should succeed, otherwise the refusal code.
  int result;
};
// The same file name is rewritten for each case, and each load goes into a fresh image, so no case
// sees another's result.
void ExpectLoadOrRefusal(const std::string& file, unsigned width, const std::string& refusal,
                         const std::vector<LoadCase>& cases) {
  for (const LoadCase& c : cases) {
    WriteBytes(file, c.bytes);
    ImageBase image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::Load(file, image), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    // A successful load is checked only by width. A refusal is checked by its message, so the case
    // proves which check refused it.
    if (c.result == 0) {
      EXPECT_EQ(image.GetWidth(), width) << c.what;
    } else {
      EXPECT_NE(out.find(refusal), std::string::npos) << c.what << out;
    }
  }
}

// A JPEG file cut short is refused by the whole chain, where its decoders would fill the rows
// that are missing with grey; one with bytes after its end marker, or a thumbnail of its own,
// still loads.
TEST(ImageIOImport, JpegFilesCutShortAreRefused) {
  ScratchDir dir;
  // A real JPEG written by the program gives the test valid markers to cut.
  ASSERT_EQ(ImageIO::Save(dir.Path("whole.jpg"), Pattern(64, 48, 3)), 0);
  std::ifstream in(dir.Path("whole.jpg"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The file must end with the JPEG end-of-image marker, or the cuts below would not mean what
  // they say.
  ASSERT_EQ(whole.substr(whole.size() - 2), "\xff\xd9");
  // The bytes from the last start-of-scan marker to the end, which is the image's own scan and end
  // marker.
  const std::string scan = whole.substr(whole.rfind("\xff\xda"));
  // The last case puts a complete scan and end marker right after the start-of-image marker. An
  // end marker then exists, but the image's own data is still cut at two thirds.
  ExpectLoadOrRefusal(dir.Path("photo.jpg"), 64,
                      "ends before the end of its image: it was cut short",
                      {
                          {"whole", whole, 0},
                          {"cut in its scan", whole.substr(0, whole.size() * 2 / 3), -1},
                          {"without its end marker", whole.substr(0, whole.size() - 2), -1},
                          {"with bytes after its end", whole + "trailing", 0},
                          // A thumbnail's scan and end marker stand before the image's own scan.
                          {"cut after a thumbnail's end",
                           whole.substr(0, 2) + scan + whole.substr(2, whole.size() * 2 / 3), -1},
                      });
}

// A chunk's length is read before its data; the decoders allocate it first. A length beyond the
// file, however it came, is refused before any decoder sees it.
TEST(ImageIOImport, PngChunksLongerThanTheFileAreRefused) {
  ScratchDir dir;
  // Saving 8 × 6 through the program gives a valid PNG whose chunk layout the test can edit.
  ASSERT_EQ(ImageIO::Save(dir.Path("whole.png"), Pattern(8, 6, 3)), 0);
  std::ifstream in(dir.Path("whole.png"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Bytes 12 to 15 are the first chunk's type: an 8-byte signature and a 4-byte length come before
  // it.
  ASSERT_EQ(whole.substr(12, 4), "IHDR");
  // The length of the chunk after IHDR (8 + 4 + 4 + 13 + 4 bytes in) set to 2 GB.
  std::string huge = whole;
  huge.replace(33, 4, std::string("\x7c\x00\x00\x35", 4));
  // The refusal message must appear both for a declared length beyond the file and for a file cut
  // 20 bytes before its end.
  ExpectLoadOrRefusal(dir.Path("image.png"), 8, "has a chunk longer than the file holds",
                      {
                          {"whole", whole, 0},
                          {"a chunk of 2 GB", huge, -1},
                          {"cut within a chunk", whole.substr(0, whole.size() - 20), -1},
                      });
}

// A PNM file whose header declares more pixels than it holds, in a form the program's own
// reader refuses (a comment of bytes, a number ended by another byte): the decoders after it
// would allocate the declared 1.3 GB. Refused, as is one whose header declares 56922 x 7878.
TEST(ImageIOImport, PnmFilesHoldingFewerPixelsThanDeclaredAreRefused) {
  ScratchDir dir;
  // Width 0 is passed because every case must be refused; the width check only runs on success.
  ExpectLoadOrRefusal(
      dir.Path("image.pgm"), 0, "holds fewer pixels than its header declares",
      {
          {"a number ended by a byte",
           std::string("P5\n#\xff\xff"
                       "0f0\n 056922\n7878\xa6"
                       " 96\n255\nab"),
           -1},
          {"a plain header", "P6\n56922 7878\n255\nabcdef", -1},
          {"a bitmap", "P4\n56922 7878\nabcdef", -1},
          {"text samples", "P2\n4 4\n255\n1 2 3\n", -1},
          {"a tuple header", "P7\nWIDTH 56922\nHEIGHT 7878\nDEPTH 3\nMAXVAL 255\nENDHDR\nab", -1},
          // 2^32 × 2^32 samples: a product taken in 64 bits comes to 0.
          {"a size past 64 bits", "P5\n4294967296 4294967296\n255\nab", -1},
          {"a tuple size past 64 bits",
           "P7\nWIDTH 65536\nHEIGHT 65536\nDEPTH 4294967296\nMAXVAL 255\nENDHDR\nab", -1},
      });
}

// A Radiance file that no reader takes leaves no file open behind it: OpenCV's decoder keeps its
// file when it refuses a header, and a program loading such files ran out of file handles.
TEST(ImageIOImport, RefusedRadianceFilesLeaveNoFileOpen) {
  ScratchDir dir;
  // A complete RADIANCE header announcing 10 × 10 pixels, followed by only two bytes.
  WriteBytes(dir.Path("bad.hdr"), "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 10 +X 10\nxx");
  // Counts the entries in /proc/self/fd, one per open descriptor. The iterator's own descriptor is
  // counted the same way both times.
  const auto open = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                         std::filesystem::directory_iterator());
  };
  ImageBase image;
  testing::internal::CaptureStdout();
  // This first load is not checked. It lets libraries open whatever they keep for the life of the
  // process, so the baseline taken next already includes those files.
  ImageIO::Load(dir.Path("bad.hdr"), image);  // libraries open what they keep on their first use
  const auto before = open();
  // Twenty refused loads. A single descriptor kept per load would show as a difference of 20.
  for (int i = 0; i < 20; ++i) EXPECT_NE(ImageIO::Load(dir.Path("bad.hdr"), image), 0);
  const auto after = open();
  testing::internal::GetCapturedStdout();
  // Equal counts mean no refused load left a file open.
  EXPECT_EQ(after, before);
}

// A typed float target that already holds 2 × 2 × 3 pixels of 0.5. Returned through the base type
// so it fits the cases' factory signature.
std::unique_ptr<ImageBase> FloatsHoldingPixels() {
  auto image = std::make_unique<Image<float>>(2, 2, 3);
  image->FillROIWithValue(0.5f);
  return image;
}

// Every reader allocates its target with the file's storage type; a typed target ends with the
// file's values converted to its own type (or empty after a refusal), whichever reader or path
// filled it.
TEST(ImageIOTypedTargets, ReadersConvertIntoTheTargetsOwnType) {
  ScratchDir dir;
  // Six bytes with known values, an identifier and a binary entry, saved natively so the typed
  // loads below can check all three.
  ImageBase bytes(3, 2, 1, ImageBase::ST_unsignedchar);
  const unsigned char byteValues[] = {1, 2, 3, 250, 0, 7};
  bytes.CopyIn(byteValues);
  bytes.SetUUID(UUID(kSomeID));
  const int pose[2] = {4, 5};
  bytes.GetMetaData().Add(4, sizeof pose, pose);
  ASSERT_EQ(ImageIO::Write_(dir.Path("bytes.kov"), bytes, false, false), 0);
  ImageBase floats(3, 1, 1, ImageBase::ST_float);
  // Converting to 8-bit truncates and wraps: 300.7 becomes 300 − 256 = 44, −1.5 becomes 255, and
  // 7.9 becomes 7.
  const float floatValues[] = {300.7f, -1.5f, 7.9f};
  floats.CopyIn(floatValues);
  ASSERT_EQ(ImageIO::Write_(dir.Path("floats.kov"), floats, false, false), 0);
  WriteBytes(dir.Path("bytes.pgm"), "P5\n3 2\n255\n" + std::string("\x01\x02\x03\xfa\x00\x07", 6));
  // Two 16-bit values written most significant byte first: 01 02 is 258 and 00 03 is 3.
  WriteBytes(dir.Path("wide.pgm"), "P5\n2 1\n65535\n" + std::string("\x01\x02\x00\x03", 4));
  testing::internal::CaptureStdout();
  ASSERT_EQ(ImageIO::Save(dir.Path("bytes.png"), bytes), 0);
  testing::internal::GetCapturedStdout();
  // An 8 × 8 raw float file, laid out as in the fallback test, with value i equal to 0.5 × i.
  Bytes real32;
  real32.Zeros(520).U32(8).U32(8).Zeros(1024 - 528);
  std::vector<double> halves;
  for (int i = 0; i < 64; ++i) {
    const float v = 0.5f * i;
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    real32.U32(bits);
    // Truncating 0.5 × i toward zero is what an 8-bit target must hold; for example, 3.5 becomes
    // 3.
    halves.push_back(std::floor(v));
  }
  WriteBytes(dir.Path("depth.f32"), real32.str());

  // A reader that loads the named scratch file through the whole chain into the given image.
  const auto load = [&](const char* name) {
    return [&dir, name](ImageBase& image) { return ImageIO::Load(dir.Path(name), image); };
  };
  // A reader that opens the named file itself and hands the stream to one reader alone, skipping
  // the chain's choice of reader.
  const auto stream = [&](const char* name, auto read) {
    return [&dir, name, read](ImageBase& image) {
      std::ifstream is(dir.Path(name), std::ios::binary);
      return read(is, image);
    };
  };
  const std::vector<double> grey = {1, 2, 3, 250, 0, 7};
  std::vector<double> bgr;
  // OpenCV reads the grey PNG as three channels, so each grey value appears three times.
  for (double v : grey) bgr.insert(bgr.end(), 3, v);
  // The message printed when a file of one storage type is loaded into a typed image of another.
  const std::string converted = "Images have different storage type. Use ConvertST()";
  struct Case {
    const char* what;
    std::unique_ptr<ImageBase> (*make)();
    ImageBase::StorageType type;
    std::function<int(ImageBase&)> read;
    int result;
    unsigned channels;
    std::vector<double> values;
    std::string message;
  };
  // Every reader path gets typed targets. A successful case lists the values after conversion. A
  // refused case expects channel count 0 and no values, meaning the target ends empty.
  const Case cases[] = {
      {"native 8-bit into float", Typed<float>, ImageBase::ST_float, load("bytes.kov"), 0, 1, grey,
       converted},
      {"native float into 8-bit",
       Typed<unsigned char>,
       ImageBase::ST_unsignedchar,
       load("floats.kov"),
       0,
       1,
       {44, 255, 7},
       converted},
      {"native float into char, which nothing converts to",
       Typed<char>,
       ImageBase::ST_char,
       load("floats.kov"),
       -5,
       0,
       {},
       "ConvertST() not implemented for this target ST"},
      {"native 8-bit into 8-bit", Typed<unsigned char>, ImageBase::ST_unsignedchar,
       load("bytes.kov"), 0, 1, grey, ""},
      {"PNM 8-bit into float", Typed<float>, ImageBase::ST_float, load("bytes.pgm"), 0, 1, grey,
       converted},
      {"PNM 16-bit into float",
       Typed<float>,
       ImageBase::ST_float,
       load("wide.pgm"),
       0,
       1,
       {258, 3},
       converted},
      {"PNM 16-bit into 8-bit, which is not converted",
       Typed<unsigned char>,
       ImageBase::ST_unsignedchar,
       load("wide.pgm"),
       -1,
       0,
       {},
       "ConvertST() not fully implemented ST_unsignedshortint"},
      {"PNG 8-bit grey into float", Typed<float>, ImageBase::ST_float, load("bytes.png"), 0, 1,
       grey, converted},
      {"PNG 8-bit into a float image holding pixels", FloatsHoldingPixels, ImageBase::ST_float,
       load("bytes.png"), 0, 1, grey, converted},
      {"raw float into 8-bit", Typed<unsigned char>, ImageBase::ST_unsignedchar, load("depth.f32"),
       0, 1, halves, converted},
      {"PNM reader alone", Typed<float>, ImageBase::ST_float,
       stream("bytes.pgm", [](std::istream& is,
                              ImageBase& image) { return ImageIO::ImportImagePnm_(is, image, 1); }),
       0, 1, grey, converted},
      {"native stream alone",
       Typed<unsigned char>,
       ImageBase::ST_unsignedchar,
       stream("floats.kov",
              [](std::istream& is, ImageBase& image) {
                is >> image;
                // The stream's state after extraction stands in for a reader result, with -5 as
                // the failure code.
                return is ? 0 : -5;
              }),
       0,
       1,
       {44, 255, 7},
       converted},
      {"raw float reader alone", Typed<unsigned char>, ImageBase::ST_unsignedchar,
       stream("depth.f32", ImageIO::ImportReal32_), 0, 1, halves, converted},
      {"OpenCV reader alone", Typed<float>, ImageBase::ST_float,
       [&](ImageBase& image) { return ImageIO::ImportOpenCV(dir.Path("bytes.png"), image); }, 0, 3,
       bgr, converted},
      {"ImageMagick alone refuses another type",
       FloatsHoldingPixels,
       ImageBase::ST_float,
       [&](ImageBase& image) {
         // ImageMagick alone refuses to fill a float target. The message gives the target's
         // storage type and depth.
         return ImageIO::ImportMagickPP(dir.Path("bytes.png"), image, true);
       },
       -2,
       0,
       {},
       "image into an image of storage type ST_float which has depth 4 byte."},
      {"ImageMagick alone refuses another type of the same size",
       Typed<char>,
       ImageBase::ST_char,
       [&](ImageBase& image) {
         // A char target has the same one-byte depth as the file's values, but ImageMagick still
         // refuses it because the type differs.
         return ImageIO::ImportMagickPP(dir.Path("bytes.png"), image, true);
       },
       -2,
       0,
       {},
       "image into an image of storage type ST_char which has depth 1 byte."},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh target from its factory, so no case sees the state left by another.
    std::unique_ptr<ImageBase> image = c.make();
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.read(*image), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    // Without an expected message, no conversion is reported either.
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << out;
    // A case without an expected message passes only if no conversion was reported, so an
    // unexpected conversion cannot go unnoticed.
    EXPECT_TRUE(!c.message.empty() || out.find(converted) == std::string::npos) << c.what << out;
    EXPECT_EQ(image->GetStorageType(), c.type) << c.what;
    EXPECT_EQ(image->GetChannelCount(), c.channels) << c.what;
    // The byte size must equal the number of expected values times the target type's depth; an
    // empty target gives 0 = 0.
    EXPECT_EQ(image->GetSizeInBytes(), c.values.size() * image->GetDepth()) << c.what;
    EXPECT_EQ(TypedValues(*image), c.values) << c.what;
  }

  // A converted native file keeps what the file carries besides its values.
  Image<float> loaded;
  testing::internal::CaptureStdout();
  // Loading into a typed float image converts the byte values. The identifier, the binary entry
  // and the grey colour model must survive that conversion.
  ASSERT_EQ(ImageIO::Load(dir.Path("bytes.kov"), loaded), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(loaded.GetUUID().GetString(), kSomeID);
  ASSERT_EQ(loaded.GetMetaData().GetEntries().size(), 1u);
  EXPECT_EQ(loaded.GetMetaData().GetEntries()[0].GetTagID(), 4);
  EXPECT_EQ(loaded.GetColorModel(), ImageBase::CM_Grey);
}

}  // namespace
}  // namespace TARV
