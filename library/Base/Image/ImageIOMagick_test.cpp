/*
 * Tests of the Magick++ bridge: lossless round trips per channel map, the choice of map and
 * channel order by colour model, text meta data in the comment, typed targets of another value
 * size, 16-bit values and compression, refusal of PNG chunks the file cannot hold, and file names
 * that never act as commands. Every test works in its own ScratchDir and writes through Export,
 * which fixes quality, turns compression by extension on and leaves lossless and gzip off.
 * Diagnostics are checked by capturing stdout around a single call and searching the captured
 * text.
 */
#include <Magick++.h>
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <string>

#include "Base/Image/Image.h"
#include "Base/Image/ImageFileTestSupport.h"
#include "Base/Image/ImageIO.h"

namespace TARV {
namespace {

using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::ScratchDir;
using testsupport::WriteBytes;

// Named flags make the const bool& arguments of ImportMagickPP and ExportMagickPP readable at each
// call.
const bool kOn = true;
const bool kOff = false;
const int kQuality = 90;

ImageBase Pattern(unsigned width, unsigned height, unsigned channels,
                  ImageBase::StorageType type = ImageBase::ST_unsignedchar) {
  ImageBase image(width, height, channels, type);
  // Neighbouring bytes differ by 5, for example 2, 7, 12, so a swapped channel or a shifted row
  // shows up as a mismatch.
  for (std::size_t i = 0; i < image.GetSizeInBytes(); ++i) image.GetImageData()[i] = i * 5 + 2;
  return image;
}

int Export(const std::string& name, const ImageBase& image, const bool& meta = kOff,
           const std::string& comment = std::string()) {
  // Compression by extension is on, so a TIFF is written uncompressed and the map formats use RLE,
  // which WidthsOfValuesAndCompression relies on.
  return ImageIO::ExportMagickPP(name, image, kQuality, meta, kOn, kOff, kOff, comment);
}

TEST(ImageIOMagick, LosslessRoundTripsByChannelMap) {
  struct Case {
    unsigned channels;
    ImageBase::ColorModel model;
    const char* extension;
    unsigned loadedChannels;
  };
  // Each case pairs the written channel count with the count that comes back. It differs only for
  // BMP.
  const Case cases[] = {
      {1, ImageBase::CM_Grey, "png", 1}, {3, ImageBase::CM_RGB, "png", 3},
      {4, ImageBase::CM_RGBA, "png", 4}, {3, ImageBase::CM_RGB, "tif", 3},
      {1, ImageBase::CM_Grey, "bmp", 3},  // bitmaps hold colour; grey comes back as R = G = B
      {3, ImageBase::CM_RGB, "ppm", 3},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    ImageBase image = Pattern(7, 5, c.channels);
    image.SetColorModel(c.model);
    const std::string name = dir.Path(std::string("x.") + c.extension);
    ASSERT_EQ(Export(name, image), 0) << c.extension;
    ImageBase loaded;
    ASSERT_EQ(ImageIO::ImportMagickPP(name, loaded, kOn), 0) << c.extension;
    ASSERT_EQ(loaded.GetChannelCount(), c.loadedChannels) << c.extension;
    EXPECT_EQ(loaded.GetStorageType(), ImageBase::ST_unsignedchar);
    EXPECT_EQ(loaded.GetBitDepth(), 8);
    for (unsigned y = 0; y < 5; ++y) {
      for (unsigned x = 0; x < 7; ++x) {
        for (unsigned ch = 0; ch < c.loadedChannels; ++ch) {
          // A grey source has only channel 0, which every loaded channel is compared against.
          const unsigned source = c.channels == 1 ? 0 : ch;
          ASSERT_EQ(loaded.PixelValue<unsigned char>(x, y, ch),
                    image.PixelValue<unsigned char>(x, y, source))
              << c.extension << " at " << x << ", " << y << ", " << ch;
        }
      }
    }
  }
}

TEST(ImageIOMagick, ColourModelsChooseMapAndOrder) {
  ScratchDir dir;
  // A BGR image is written in the file's RGB order: OpenCV reads it back as the same BGR bytes.
  ImageBase bgr = Pattern(4, 3, 3);
  bgr.SetColorModel(ImageBase::CM_BGR);
  ASSERT_EQ(Export(dir.Path("bgr.png"), bgr), 0);
  // With IMREAD_UNCHANGED, OpenCV returns its native BGR order. The bytes match only if the
  // export's "BGR" map put the values into the file's RGB order.
  const cv::Mat read = cv::imread(dir.Path("bgr.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(read.type(), CV_8UC3);
  EXPECT_EQ(std::memcmp(read.data, bgr.GetImageData(), bgr.GetSizeInBytes()), 0);

  // Two channels use the grey-alpha map; the report names the unknown colour model.
  ImageBase two = Pattern(4, 3, 2);
  testing::internal::CaptureStdout();
  // A fresh two-channel pattern has a colour model without a branch in the export switch. The
  // default branch only reports it, and the "IA" map chosen from the channel count still writes
  // the file.
  ASSERT_EQ(Export(dir.Path("two.png"), two), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "TARV::ImageIO::ExportMagickPP\n  unsupported color model. Please add switch for "
                "CM_YUYV422\n"),
            std::string::npos);
  const cv::Mat greyAlpha = cv::imread(dir.Path("two.png"), cv::IMREAD_UNCHANGED);
  ASSERT_EQ(greyAlpha.channels(), 4);  // OpenCV expands grey + alpha to BGRA
  // at(0, 1) is row 0, column 1, the pixel at x = 1, y = 0. Index 0 is the expanded grey value and
  // index 3 the alpha.
  EXPECT_EQ(greyAlpha.at<cv::Vec4b>(0, 1)[0], two.PixelValue<unsigned char>(1, 0, 0));
  EXPECT_EQ(greyAlpha.at<cv::Vec4b>(0, 1)[3], two.PixelValue<unsigned char>(1, 0, 1));

  // Every colour model of the export table writes a readable file.
  const struct {
    ImageBase::ColorModel model;
    unsigned channels;
  } models[] = {{ImageBase::CM_HSV, 3},
                {ImageBase::CM_HSL, 3},
                {ImageBase::CM_Bayer_GreyA, 2},
                {ImageBase::CM_Grey, 1},
                {ImageBase::CM_RGBA, 4}};
  // Only readability and width are checked. HSV and HSL values are declared rather than converted,
  // so the values read back need not match the source.
  for (const auto& m : models) {
    ImageBase image = Pattern(4, 3, m.channels);
    image.SetColorModel(m.model);
    ASSERT_EQ(Export(dir.Path("model.png"), image), 0) << m.model;
    ImageBase loaded;
    EXPECT_EQ(ImageIO::ImportMagickPP(dir.Path("model.png"), loaded, kOn), 0) << m.model;
    EXPECT_EQ(loaded.GetWidth(), 4u);
  }

  // Five channels have no map.
  testing::internal::CaptureStdout();
  // The channel switch returns -1 before any coder is chosen, so no file may appear.
  EXPECT_EQ(Export(dir.Path("five.png"), Pattern(2, 2, 5)), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "unsupported channelcount. Could not write image with Magick++"),
            std::string::npos);
  EXPECT_FALSE(Exists(dir.Path("five.png")));
}

TEST(ImageIOMagick, CommentCarriesTextMetaDataOfPngOnly) {
  ScratchDir dir;
  ImageBase image = Pattern(3, 2, 3);
  image.GetMetaData().AddTag("#[UUID]", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  image.GetMetaData().AddTag("#[KMatrix]", "1 0 0 0 1 0 0 0 1");
  const struct {
    const char* name;
    std::string comment;
    std::size_t entries;
    const char* firstTag;
  } cases[] = {
      {"meta.png", "", 2, "#[UUID]"},
      {"meta.tif", "", 0, ""},
      {"commented.tif", "plain words from another program", 1, "#[Comment]"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Export(dir.Path(c.name), image, kOn, c.comment), 0) << c.name;
    ImageBase loaded;
    ASSERT_EQ(ImageIO::ImportMagickPP(dir.Path(c.name), loaded, kOn), 0) << c.name;
    const auto& entries = loaded.GetMetaData().GetEntries();
    ASSERT_EQ(entries.size(), c.entries) << c.name;
    if (c.entries == 0) continue;
    EXPECT_EQ(entries[0].GetTag(), c.firstTag);
    if (c.entries == 2) {
      EXPECT_EQ(entries[1].GetText(), "1 0 0 0 1 0 0 0 1");
    } else {
      EXPECT_EQ(entries[0].GetText(), c.comment);
    }
  }
  ImageBase quiet;
  // With meta data reading off, the comment is ignored even though the file carries both entries.
  ASSERT_EQ(ImageIO::ImportMagickPP(dir.Path("meta.png"), quiet, kOff), 0);
  EXPECT_TRUE(quiet.GetMetaData().GetEntries().empty());

  // A long comment is written after a warning.
  testing::internal::CaptureStdout();
  // The length check only warns; the export still succeeds.
  ASSERT_EQ(Export(dir.Path("long.png"), image, kOff, std::string(5000, 'c')), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "comment size 5000 is >= 4096 characters. This may be too long for some image "
                "formats."),
            std::string::npos);
}

TEST(ImageIOMagick, TypedTargetsOfAnotherValueSize) {
  ScratchDir dir;
  ASSERT_EQ(Export(dir.Path("a.png"), Pattern(3, 2, 3)), 0);

  // An empty float image cannot take 8-bit values.
  Image<float> empty;
  testing::internal::CaptureStdout();
  // A typed float image keeps its storage type even when empty. Its 4-byte value size differs from
  // the file's 1 byte, so the import returns -2, prints the header, and leaves the image empty.
  EXPECT_EQ(ImageIO::ImportMagickPP(dir.Path("a.png"), empty, kOn), -2);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Error: You tried to load a 1 byte (8bit) image into an image of storage "
                     "type ST_float which has depth 4 byte."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("StorageType_ : \t\tImageBase::ST_float"), std::string::npos);
  EXPECT_TRUE(empty.IsEmpty());

  // One that holds pixels is released first and takes the file's type.
  ImageBase filled(2, 2, 1, ImageBase::ST_float);
  ASSERT_EQ(ImageIO::ImportMagickPP(dir.Path("a.png"), filled, kOn), 0);
  EXPECT_EQ(filled.GetStorageType(), ImageBase::ST_unsignedchar);
  EXPECT_EQ(filled.GetWidth(), 3u);
}

TEST(ImageIOMagick, WidthsOfValuesAndCompression) {
  ScratchDir dir;
  // Sixteen-bit values round-trip through a 16-bit library (PGM, read back by our own reader).
  ImageBase wide = Pattern(5, 2, 1, ImageBase::ST_unsignedshortint);
  ASSERT_EQ(Export(dir.Path("wide.pgm"), wide), 0);
  ImageBase loaded;
  ASSERT_EQ(ImageIO::Load(dir.Path("wide.pgm"), loaded), 0);
  ASSERT_EQ(loaded.GetSizeInBytes(), wide.GetSizeInBytes());
  EXPECT_EQ(std::memcmp(loaded.GetImageData(), wide.GetImageData(), wide.GetSizeInBytes()), 0);

  // A TIFF name selects no compression.
  ASSERT_EQ(Export(dir.Path("plain.tif"), Pattern(8, 8, 3)), 0);
  Magick::Image tiff(dir.Path("plain.tif"));
  EXPECT_EQ(tiff.compressType(), Magick::NoCompression);
}

// A PNG chunk is allocated at the length its header announces: a file whose chunks the bytes
// cannot hold is refused before the decoder sees it, a whole one still decodes.
TEST(ImageIOMagick, PngChunksLongerThanTheFileAreRefused) {
  ScratchDir dir;
  Image<unsigned char> grey(3, 2, 1);
  grey.FillROIWithValue(77);
  ASSERT_EQ(ImageIO::Save(dir.Path("whole.png"), grey), 0);
  const std::string whole = ReadBytes(dir.Path("whole.png"));
  std::string huge = whole;
  // Bytes 8 to 11 are the first chunk's length field, right after the 8-byte signature. The new
  // value, 0x64697370, is far beyond the file size, so PngChunksFit rejects it.
  huge.replace(8, 4, std::string("\x64\x69\x73\x70", 4));  // 1.6 GB announced
  const struct {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {{"whole", whole, 0},
               {"huge chunk", huge, -1},
               {"no end", whole.substr(0, whole.size() - 12), -1},
               {"cut chunk", whole.substr(0, 20), -1}};
  for (const auto& c : cases) {
    WriteBytes(dir.Path("in.png"), c.bytes);
    ImageBase image;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageIO::ImportMagickPP(dir.Path("in.png"), image, true), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    if (c.result != 0) {
      EXPECT_NE(out.find("holds a chunk longer than the file, or no end"), std::string::npos)
          << c.what;
    } else {
      EXPECT_EQ(image.GetWidth(), 3u);
    }
  }
}

TEST(ImageIOMagick, FileNamesAreNeverCommandsAndScriptsAreNotRun) {
  ScratchDir dir;
  const ImageBase image = Pattern(4, 4, 3);
  // A writer name that ImageMagick would run as a command is refused.
  const std::string command = "|touch " + dir.Path("pwned") + " #.png";
  testing::internal::CaptureStdout();
  EXPECT_EQ(Export(command, image), -1);
  // The captured output is discarded only to keep the report of the refused write out of the test
  // log.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ImageIO::Save(command, image), -1);
  EXPECT_FALSE(Exists(dir.Path("pwned")));

  // Coder prefixes in a name are plain path text: the file "png:x.gif" is written as GIF.
  ASSERT_EQ(Export(dir.Path("png:x.gif"), image), 0);
  // GIF data start with "GIF8", which shows that the extension, not the "png:" prefix, picked the
  // coder.
  EXPECT_EQ(ReadBytes(dir.Path("png:x.gif")).substr(0, 4), "GIF8");

  // Vector and script formats are no raster images: their instructions never run.
  WriteBytes(dir.Path("victim"), "keep me");
  const std::string script =
      "push graphic-context\nviewbox 0 0 4 4\nimage over 0,0 0,0 'ephemeral:" + dir.Path("victim") +
      "'\npop graphic-context\n";
  WriteBytes(dir.Path("evil.mvg"), script);
  WriteBytes(dir.Path("evil.svg"),
             "<svg xmlns=\"http://www.w3.org/2000/svg\"><image href=\"ephemeral:" +
                 dir.Path("victim") + "\"/></svg>");
  ImageBase loaded;
  for (const char* name : {"evil.mvg", "evil.svg"}) {
    // Neither file starts with a known raster signature, so no coder is chosen and the import
    // returns -1 before decoding.
    EXPECT_EQ(ImageIO::ImportMagickPP(dir.Path(name), loaded, kOn), -1) << name;
    testing::internal::CaptureStdout();
    EXPECT_LT(ImageIO::Load(dir.Path(name), loaded), 0) << name;
    testing::internal::GetCapturedStdout();
  }
  // The victim's unchanged content shows that neither script was decoded.
  EXPECT_EQ(ReadBytes(dir.Path("victim")), "keep me");
  // With the "msl:" prefix the name is a path that does not exist, so reading the file fails.
  EXPECT_EQ(ImageIO::ImportMagickPP("msl:" + dir.Path("evil.mvg"), loaded, kOn), -1);
}

}  // namespace
}  // namespace TARV
