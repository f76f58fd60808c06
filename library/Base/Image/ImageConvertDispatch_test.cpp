/*
 * Tests the untyped entry point ImageConvert::Convert, the changes between planar and interleaved
 * data order, the agreement of the vectorised builds with the baseline, and the export to OpenCV's
 * IplImage. Convert is checked for what it hands back as well as what it produces: the source's
 * pixels, identifier and meta data after lending, the destination's identifier, and an untouched
 * source after each refusal. Refusals are checked by return code and by the text Printed captures
 * while the call runs.
 */
#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertTestImages.h"
#include "Base/Image/ImageConvertVector.h"

namespace TARV {
namespace {

using namespace ConvertTesting;

// The first count raw bytes; values of wider types are read with memcpy instead.
std::vector<unsigned char> Bytes(const ImageBase& image, std::size_t count) {
  return std::vector<unsigned char>(image.GetImageData(), image.GetImageData() + count);
}

TEST(Convert, TypedConversionThroughUntypedImages) {
  Image<unsigned char> source =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_RGB, {10, 20, 30, 255, 0, 0});
  source.GetMetaData().AddTag("tag", "value");
  source.SetUUID(UUID::Generate(true));
  const UUID sourceId = source.GetUUID();
  ImageBase destination;
  destination.SetUUID(UUID::Generate(true));
  const UUID destinationId = destination.GetUUID();
  ASSERT_EQ(ImageConvert::Convert(source, destination, ImageBase::CM_Grey, false), 0);
  EXPECT_EQ(destination.GetStorageType(), ImageBase::ST_unsignedchar);
  EXPECT_EQ(destination.GetColorModel(), ImageBase::CM_Grey);
  // 0.299 * 10 + 0.587 * 20 + 0.114 * 30 = 18.15 and 0.299 * 255 = 76.245, both rounded to whole
  // numbers.
  EXPECT_EQ(Bytes(destination, 2), (std::vector<unsigned char>{18, 76}));
  // Only pixel buffers move through the lending; each image keeps its own identifier.
  EXPECT_EQ(destination.GetUUID(), destinationId);
  // The source has its pixels and meta data back.
  EXPECT_EQ(AllValues(source), (std::vector<unsigned char>{10, 20, 30, 255, 0, 0}));
  EXPECT_EQ(source.GetUUID(), sourceId);
  EXPECT_EQ(source.GetMetaData().GetEntries().size(), 1u);

  Image<float> floats = MakeImage<float>(1, 1, 3, ImageBase::CM_RGB, {1, 0, 0});
  ImageBase hsl;
  // The float path reaches HSL; pure red has saturation 1 and lightness (1 + 0) / 2 = 0.5.
  ASSERT_EQ(ImageConvert::Convert(floats, hsl, ImageBase::CM_HSL, false), 0);
  float values[3];
  std::memcpy(values, hsl.GetImageData(), sizeof values);
  EXPECT_FLOAT_EQ(values[1], 1.0f);
  EXPECT_FLOAT_EQ(values[2], 0.5f);
}

TEST(Convert, RefusalsReportAndLeaveTheSourceAlone) {
  struct Case {
    ImageBase::StorageType sourceType;
    ImageBase::StorageType destinationType;
    ImageBase::ColorModel target;
    int result;
    const char* text;
  };
  // One case per refusal path: -1 for differing storage types, -3 for a target Convert cannot
  // reach, -2 for a storage type without a typed kernel, and -1 passed on from a kernel that needs
  // float values.
  const Case cases[] = {
      {ImageBase::ST_unsignedchar, ImageBase::ST_float, ImageBase::CM_Grey, -1,
       "TARV::ImageConvert::Convert\n  color model conversion cannot convert image from "
       "StorageType ST_unsignedchar to an image with StorageType ST_float"},
      {ImageBase::ST_unsignedchar, ImageBase::ST_invalid, ImageBase::CM_YUV444, -3,
       "no conversion available to targetColorModel:CM_YUV444"},
      {ImageBase::ST_double, ImageBase::ST_invalid, ImageBase::CM_Grey, -2,
       "invalid storage type in source image"},
      {ImageBase::ST_char, ImageBase::ST_invalid, ImageBase::CM_HSV, -1,
       "ImageConvert::RGBToHSV_ should be called from float image"},
  };
  for (const Case& c : cases) {
    ImageBase source(2, 1, 3, c.sourceType);
    // Every byte is 7, so any write to the source shows after the call.
    std::memset(source.GetImageData(), 7, source.GetSizeInBytes());
    ImageBase destination;
    if (c.destinationType != ImageBase::ST_invalid) destination.Init(1, 1, 1, c.destinationType);
    const std::string printed = Printed(
        [&] { EXPECT_EQ(ImageConvert::Convert(source, destination, c.target, false), c.result); });
    EXPECT_NE(printed.find(c.text), std::string::npos) << printed;
    ASSERT_FALSE(source.IsEmpty());
    EXPECT_EQ(source.GetColorModel(), ImageBase::CM_RGB);
    EXPECT_EQ(Bytes(source, source.GetSizeInBytes()),
              std::vector<unsigned char>(source.GetSizeInBytes(), 7));
  }
}

TEST(Convert, InPlaceReachesGreyOnly) {
  Image<unsigned char> image =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_RGB, {10, 20, 30, 255, 0, 0});
  // In place only grey is offered, and the refusal comes before any buffer moves, so the model
  // stays RGB.
  const std::string printed = Printed(
      [&] { EXPECT_EQ(ImageConvert::Convert(image, image, ImageBase::CM_HSV, false), -3); });
  EXPECT_NE(printed.find("  no In-Place-conversion for sourceColorModel:CM_RGB to "
                         "targetColorModel:CM_HSV\ncan only In-Place-convert to CM_Grey\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_RGB);

  ASSERT_EQ(ImageConvert::Convert(image, image, ImageBase::CM_Grey, false), 0);
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_Grey);
  EXPECT_EQ(image.GetChannelCount(), 1u);
  // The same values as with a separate destination, now read as one channel from the source's own
  // buffer.
  EXPECT_EQ(Values(image, 2), (std::vector<unsigned char>{18, 76}));
}

TEST(Convert, LayoutFollowsThePlanarFlag) {
  Image<int> rgb = MakeImage<int>(2, 1, 3, ImageBase::CM_RGB, {1, 2, 3, 4, 5, 6});
  ImageBase planar;
  ASSERT_EQ(ImageConvert::Convert(rgb, planar, ImageBase::CM_RGB, true), 0);
  EXPECT_FALSE(planar.IsInterleaved());
  EXPECT_EQ(planar.GetColorModel(), ImageBase::CM_RGB);
  // A planar row holds one plane's row: 2 ints, 8 bytes.
  EXPECT_EQ(planar.GetWidthStep(), static_cast<int>(sizeof(int) * 2));
  int values[6];
  std::memcpy(values, planar.GetImageData(), sizeof values);
  EXPECT_EQ(std::vector<int>(values, values + 6), (std::vector<int>{1, 4, 2, 5, 3, 6}));

  // A planar HSV result of a planar source is interleaved on request.
  Image<unsigned char> bytes =
      MakeImage<unsigned char>(2, 1, 3, ImageBase::CM_RGB, {255, 0, 0, 0, 0, 255}, false);
  ImageBase hsv;
  ASSERT_EQ(ImageConvert::Convert(bytes, hsv, ImageBase::CM_HSV, false), 0);
  EXPECT_TRUE(hsv.IsInterleaved());
  EXPECT_EQ(Bytes(hsv, 6), (std::vector<unsigned char>{0, 255, 76, 170, 255, 29}));

  // In place, the layout change keeps the image's meta data.
  rgb.GetMetaData().AddTag("tag", "value");
  // Source and destination are one image, so the in-place branch runs; the model is unchanged, so
  // only the layout step acts.
  ASSERT_EQ(ImageConvert::Convert(rgb, rgb, ImageBase::CM_RGB, true), 0);
  EXPECT_FALSE(rgb.IsInterleaved());
  EXPECT_EQ(AllValues(rgb), (std::vector<int>{1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(rgb.GetMetaData().GetEntries().size(), 1u);
}

TEST(ToPlanar, ChannelsBecomePlanes) {
  const Image<unsigned char> yuyv = MakeImage<unsigned char>(
      4, 1, 2, ImageBase::CM_YUYV422, {'y', 'u', 'Y', 'v', '1', 'U', '2', 'V'});
  Image<unsigned char> planar;
  ASSERT_EQ(ImageConvert::ToPlanar(yuyv, planar), 0);
  EXPECT_EQ(AllValues(planar),
            (std::vector<unsigned char>{'y', 'Y', '1', '2', 'u', 'U', 'v', 'V'}));
  EXPECT_FALSE(planar.IsInterleaved());
  EXPECT_EQ(planar.GetColorModel(), ImageBase::CM_YUYV422);

  Image<float> hsv = MakeImage<float>(2, 1, 3, ImageBase::CM_HSV, {1, 2, 3, 4, 5, 6});
  ASSERT_EQ(ImageConvert::ToPlanar(hsv, hsv), 0);  // into its own buffer
  EXPECT_EQ(AllValues(hsv), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  // 8 bytes for one plane row of 2 floats; 24 once interleaved, 2 pixels x 3 floats x 4 bytes.
  EXPECT_EQ(hsv.GetWidthStep(), 8);
  ASSERT_EQ(ImageConvert::ToInterleaved(hsv, hsv), 0);
  EXPECT_EQ(AllValues(hsv), (std::vector<float>{1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(hsv.IsInterleaved());
  EXPECT_EQ(hsv.GetWidthStep(), 24);

  const Image<float> grey = MakeImage<float>(2, 1, 1, ImageBase::CM_Grey, {1, 2});
  // ToPlanar refuses grey with -1.
  const std::string printed = Printed([&] { EXPECT_EQ(ImageConvert::ToPlanar(grey, hsv), -1); });
  EXPECT_NE(printed.find("conversion to planar only implemented for RGB, BGR and YUYV422 images!"),
            std::string::npos);
}

TEST(ToInterleaved, RefusalsAndAlreadyInterleaved) {
  const Image<int> grey = MakeImage<int>(2, 1, 1, ImageBase::CM_Grey, {1, 2});
  // A planar YUYV image: only RGB, BGR and HSV are interleaved.
  const Image<int> yuyv = MakeImage<int>(2, 1, 2, ImageBase::CM_YUYV422, {1, 2, 3, 4}, false);
  Image<int> destination = MakeImage<int>(1, 1, 1, ImageBase::CM_Grey, {9});
  std::string printed =
      Printed([&] { EXPECT_EQ(ImageConvert::ToInterleaved(grey, destination), -1); });
  EXPECT_NE(printed.find("Does not make sense to convert grey images to interleaved or planar. "
                         "Target image left unchanged!"),
            std::string::npos);
  printed = Printed([&] { EXPECT_EQ(ImageConvert::ToInterleaved(yuyv, destination), -1); });
  EXPECT_NE(printed.find("Conversion To Interleaved only implemented for ImageBase::CM_HSV, "
                         "ImageBase::CM_BGR, ImageBase::CM_RGB. Target image left unchanged!"),
            std::string::npos);
  // Both refusals leave the destination as it was.
  EXPECT_EQ(AllValues(destination), std::vector<int>{9});

  const Image<int> rgb = MakeImage<int>(2, 1, 3, ImageBase::CM_BGR, {1, 2, 3, 4, 5, 6});
  // An already interleaved BGR source is copied with a message and reported as success.
  printed = Printed([&] { EXPECT_EQ(ImageConvert::ToInterleaved(rgb, destination), 0); });
  EXPECT_NE(printed.find("TARV::ImageConvert::ToInterleavedRGB_\n  Source image was already "
                         "interleaved."),
            std::string::npos)
      << printed;
  EXPECT_EQ(AllValues(destination), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(destination.GetColorModel(), ImageBase::CM_BGR);
}

// The hot kernels have AVX-512, AVX2 and baseline builds; each must give the same values.
TEST(VectorBuilds, EveryBuildGivesTheSameValues) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> byte(0, 255);
  const unsigned w = 517, h = 263;  // odd sizes reach every loop's tail
  // bgraPlanar serves as a planar image whose first plane is compared after in-place grey, and its
  // values are also built into bgra as an interleaved BGRA image.
  Image<unsigned char> rgb(w, h, 3), bgraPlanar(w, h, 4, false), mosaic(w, h, 1);
  for (Image<unsigned char>* image : {&rgb, &bgraPlanar, &mosaic})
    for (std::size_t i = 0; i < image->GetPixelCount() * image->GetChannelCount(); ++i)
      image->GetImageData()[i] = static_cast<unsigned char>(byte(random));
  rgb.SetColorModel(ImageBase::CM_RGB);
  bgraPlanar.SetColorModel(ImageBase::CM_BGR);
  mosaic.SetColorModel(ImageBase::CM_Bayer_GRBG);
  Image<unsigned char> bgra =
      MakeImage<unsigned char>(w, h, 4, ImageBase::CM_BGRA, AllValues(bgraPlanar));

  // Runs eight conversions and collects their values, so the builds are compared conversion by
  // conversion, with k naming the conversion in a failure.
  auto results = [&] {
    std::vector<std::vector<unsigned char>> out;
    Image<unsigned char> a, inPlace = rgb;
    EXPECT_EQ(ImageConvert::ToGrey(rgb, a), 0);
    out.push_back(AllValues(a));
    EXPECT_EQ(ImageConvert::ToGrey(bgra, a), 0);
    out.push_back(AllValues(a));
    EXPECT_EQ(ImageConvert::IP_ToGrey(inPlace), 0);
    out.push_back(AllValues(inPlace));
    EXPECT_EQ(ImageConvert::ToRGB(mosaic, a), 0);
    out.push_back(AllValues(a));
    EXPECT_EQ(ImageConvert::ToGrey(mosaic, a), 0);
    out.push_back(AllValues(a));
    EXPECT_EQ(ImageConvert::ToHSV(rgb, a), 0);
    out.push_back(AllValues(a));
    EXPECT_EQ(ImageConvert::ToHSL(bgra, a), 0);
    out.push_back(AllValues(a));
    Image<unsigned char> planar = bgraPlanar;
    EXPECT_EQ(ImageConvert::IP_ToGrey(planar), 0);
    // In-place grey of a planar image is compared on its first pixel-count values only.
    out.push_back(Values(planar, planar.GetPixelCount()));
    return out;
  };
  using ImageConvertDetail::VectorUnit;
  // The baseline build runs first and gives the reference values; the wider units must match it
  // byte for byte.
  ImageConvertDetail::LimitVectorUnit(VectorUnit::Baseline);
  const auto baseline = results();
  for (const VectorUnit unit : {VectorUnit::Avx2, VectorUnit::Avx512}) {
    ImageConvertDetail::LimitVectorUnit(unit);
    const auto wider = results();
    for (std::size_t k = 0; k < baseline.size(); ++k)
      EXPECT_TRUE(wider[k] == baseline[k]) << "conversion " << k << ", unit " << int(unit);
  }
}

TEST(TARV2ipl, BlueGreenRedRowsWithOpenCVPadding) {
  struct Case {
    ImageBase::ColorModel model;
    unsigned channels;
    bool interleaved;
    std::vector<unsigned char> values;  // 3 x 2 image
    int iplChannels;
    std::vector<unsigned char> firstPixel;
  };
  // Pixel p has red 10 + p, green 20 and blue 30, so pixel 3 has red 13.
  std::vector<unsigned char> rgb, planar, bgra;
  for (unsigned char p = 0; p < 6; ++p) {
    rgb.insert(rgb.end(), {static_cast<unsigned char>(10 + p), 20, 30});
    bgra.insert(bgra.end(), {30, 20, static_cast<unsigned char>(10 + p), 99});
  }
  planar = {10, 11, 12, 13, 14, 15, 20, 20, 20, 20, 20, 20, 30, 30, 30, 30, 30, 30};
  // The IplImage holds blue, green, red order: BGRA drops alpha to 3 channels and grey keeps 1.
  const Case cases[] = {
      {ImageBase::CM_RGB, 3, true, rgb, 3, {30, 20, 10}},
      {ImageBase::CM_RGB, 3, false, planar, 3, {30, 20, 10}},
      {ImageBase::CM_BGRA, 4, true, bgra, 3, {30, 20, 10}},
      {ImageBase::CM_Grey, 1, true, {10, 11, 12, 13, 14, 15}, 1, {10}},
  };
  for (const Case& c : cases) {
    const Image<unsigned char> image =
        MakeImage<unsigned char>(3, 2, c.channels, c.model, c.values, c.interleaved);
    IplImage* ipl = nullptr;
    ASSERT_EQ(ImageConvert::TARV2ipl(image, &ipl), 0);
    ASSERT_NE(ipl, nullptr);
    EXPECT_EQ(ipl->nChannels, c.iplChannels);
    EXPECT_EQ(ipl->depth, IPL_DEPTH_8U);
    const unsigned char* data = reinterpret_cast<unsigned char*>(ipl->imageData);
    EXPECT_EQ(std::vector<unsigned char>(data, data + c.iplChannels), c.firstPixel) << c.model;
    // First pixel of the second row (pixel 3) lies one OpenCV row step further.
    EXPECT_EQ(data[ipl->widthStep + (c.iplChannels == 3 ? 2 : 0)], 13) << c.model;
    cvReleaseImage(&ipl);
  }

  const Image<unsigned char> hsv = MakeImage<unsigned char>(1, 1, 3, ImageBase::CM_HSV, {1, 2, 3});
  IplImage* ipl = nullptr;
  // HSV is refused with -1.
  const std::string printed = Printed([&] { EXPECT_EQ(ImageConvert::TARV2ipl(hsv, &ipl), -1); });
  EXPECT_NE(printed.find("Only Grey, BGR and RGB images can be converted to IplImages yet. "
                         "Aborting!"),
            std::string::npos);
  ASSERT_NE(ipl, nullptr);  // created, not filled; the caller releases it
  cvReleaseImage(&ipl);
}

}  // namespace
}  // namespace TARV
