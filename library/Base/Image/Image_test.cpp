/*
 * Tests for the typed Image<T> template over ImageBase, checked through pixel buffers and captured
 * stdout. Each value type fixes the storage type and depth, and foreign buffers reached by
 * construction, assignment, StealImage, Pad or ConvertST are converted or refused rather than
 * reinterpreted. Printed reports are matched through ErrorText. ROI-bound fills, min/max scans and
 * scale-shift run against hand-computed values, and byte scale-shift is checked against a
 * per-value double reference under each vector unit limit. Bilinear interpolation and
 * AppendChannel are covered for interleaved and planar layouts, with the failure reports they
 * print.
 */
#include "Base/Image/Image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageConvertVector.h"
#include "Base/Image/TypedImageTestSupport.h"

namespace TARV {
namespace {

using testsupport::Typed;
using testsupport::TypedValues;

// Builds the text the library prints for a reported error: " : ", the function name, a newline,
// two spaces, the message and a final newline. Tests search captured stdout for it.
std::string ErrorText(const std::string& function, const std::string& message) {
  return " : " + function + "\n  " + message + "\n";
}

// Makes a one-row, one-channel image whose width equals the number of values, with the values
// copied in order.
template <class T>
Image<T> Row(const std::vector<T>& values) {
  Image<T> image(static_cast<unsigned>(values.size()), 1, 1);
  std::copy(values.begin(), values.end(), image.GetImageData());
  return image;
}

// Reads pixel count times channel count values from the start of the buffer, in storage order.
template <class T>
std::vector<T> ValuesOf(const Image<T>& image) {
  const T* d = image.GetImageData();
  return std::vector<T>(d, d + image.GetPixelCount() * image.GetChannelCount());
}

TEST(Image, ValueTypeFixesStorageTypeAndDepth) {
  struct Case {
    std::unique_ptr<ImageBase> image;
    ImageBase::StorageType type;
    unsigned depth;
  };
  // Expected depth is bytes per value, so bit depth is always eight times it.
  Case cases[] = {{std::make_unique<Image<unsigned char>>(), ImageBase::ST_unsignedchar, 1},
                  {std::make_unique<Image<char>>(), ImageBase::ST_char, 1},
                  {std::make_unique<Image<int>>(), ImageBase::ST_int, 4},
                  {std::make_unique<Image<float>>(), ImageBase::ST_float, 4}};
  for (Case& c : cases) {
    EXPECT_EQ(c.image->GetStorageType(), c.type);
    EXPECT_EQ(c.image->GetDepth(), c.depth);
    EXPECT_EQ(c.image->GetBitDepth(), static_cast<int>(8 * c.depth));
    EXPECT_TRUE(c.image->IsEmpty());
    std::unique_ptr<ImageBase> clone(c.image->Clone());
    EXPECT_EQ(clone->GetStorageType(), c.type);
  }

  // Release drops the pixels but keeps the value type, so depth stays 4 and only the color model
  // becomes CM_invalid.
  Image<float> image(3, 2, 2);
  image.Release();
  EXPECT_EQ(image.GetStorageType(), ImageBase::ST_float);
  EXPECT_EQ(image.GetDepth(), 4u);
  EXPECT_EQ(image.GetBitDepth(), 32);
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_invalid);

  Image<unsigned char> bytes;
  // Init's storage type argument is overridden by the template type; the size is 4 by 4 by 1
  // channel by 1 byte, 16 bytes.
  bytes.Init(4, 4, 1, ImageBase::ST_float, true);
  EXPECT_EQ(bytes.GetStorageType(), ImageBase::ST_unsignedchar);
  EXPECT_EQ(bytes.GetSizeInBytes(), 16u);
}

TEST(Image, RowPointersAddressTypedValues) {
  Image<float> image(3, 2, 2);
  float** rows = image.GetImageDataArray();
  for (unsigned y = 0; y < 2; ++y)
    for (unsigned x = 0; x < 3; ++x)
      for (unsigned c = 0; c < 2; ++c) rows[y][x * 2 + c] = 100.f * y + 10.f * x + c;
  EXPECT_EQ(image.PixelValue<float>(2, 1, 1), 121.f);
  // Interleaved flat index is y times (3 pixels times 2 channels) plus x times 2 plus c: 6 + 4 + 1
  // = 11.
  EXPECT_EQ(image.GetImageData()[11], 121.f);
}

// A float image assigned to or built from a foreign ImageBase converts instead of reading
// the foreign buffer as its own type (four 1-byte values must not be read as four floats).
TEST(Image, ForeignStorageTypesAreConverted) {
  ImageBase bytes(4, 1, 1, ImageBase::ST_unsignedchar);
  const unsigned char values[4] = {1, 2, 3, 250};
  bytes.CopyIn(values);

  // Construction and assignment both run inside the capture, but the check below looks only for
  // the assignment's report.
  testing::internal::CaptureStdout();
  Image<float> built(bytes);
  Image<float> assigned;
  assigned = bytes;
  const std::string reports = testing::internal::GetCapturedStdout();
  EXPECT_NE(reports.find(ErrorText("TARV::Image<float>::operator =",
                                   "Images have different storage type. Use ConvertST()")),
            std::string::npos);
  for (const Image<float>* image : {&built, &assigned}) {
    EXPECT_EQ(image->GetStorageType(), ImageBase::ST_float);
    EXPECT_EQ(image->GetSizeInBytes(), 16u);
    EXPECT_EQ(ValuesOf(*image), (std::vector<float>{1.f, 2.f, 3.f, 250.f}));
  }

  Image<unsigned char> back;
  testing::internal::CaptureStdout();
  // The cast forces the ImageBase overload. 300.7 truncates to 300, whose low byte is 44, and -1.5
  // truncates to -1, whose low byte is 255.
  back = static_cast<const ImageBase&>(Row<float>({300.7f, -1.5f}));
  EXPECT_NE(testing::internal::GetCapturedStdout().find("TARV::Image<unsigned char>::operator =\n"),
            std::string::npos);
  EXPECT_EQ(ValuesOf(back), (std::vector<unsigned char>{44, 255}));

  // No conversion into char exists: the image is left empty, still of its own type.
  Image<char> chars;
  testing::internal::CaptureStdout();
  chars = bytes;
  // The refusal report is captured only to keep it out of the test output.
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(chars.IsEmpty());
  EXPECT_EQ(chars.GetStorageType(), ImageBase::ST_char);

  // Same storage type, so the values are taken as they are with no conversion.
  Image<unsigned char> same(bytes);
  EXPECT_EQ(ValuesOf(same), (std::vector<unsigned char>{1, 2, 3, 250}));
}

// Builds a plain ImageBase whose storage type follows T through StorageTypeOf, filled from the
// values.
template <class T>
ImageBase Untyped(const std::vector<T>& values) {
  ImageBase image(static_cast<unsigned>(values.size()), 1, 1, StorageTypeOf<T>::value);
  image.CopyIn(values.data());
  return image;
}

// Operations of ImageBase reached on a typed image through a base reference: the image ends
// holding values of its own type (converted, or empty after a refusal), never a foreign buffer.
TEST(Image, KeepsItsOwnTypeWhenReachedAsImageBase) {
  const ImageBase bytes = Untyped<unsigned char>({1, 2, 3, 250});
  const ImageBase floats = Untyped<float>({300.7f, -1.5f});
  const std::string converted = "Images have different storage type. Use ConvertST()";
  // make creates the typed image under test. The expected values are compared as doubles, and
  // message must appear in stdout.
  struct Case {
    const char* what;
    std::unique_ptr<ImageBase> (*make)();
    ImageBase::StorageType type;
    std::function<int(ImageBase&)> operation;
    int result;
    std::vector<double> values;
    std::string message;
  };
  const Case cases[] = {
      {"StealImage converts a foreign buffer and still empties the source",
       Typed<float>,
       ImageBase::ST_float,
       [&](ImageBase& image) {
         ImageBase source = bytes;
         const int tag = 7;
         // Attaches one metadata entry under key 3 so the test can see it move with the pixels.
         source.GetMetaData().Add(3, sizeof tag, &tag);
         const int r = image.StealImage(source);
         EXPECT_TRUE(source.IsEmpty());
         EXPECT_TRUE(source.GetMetaData().GetEntries().empty());
         EXPECT_EQ(image.GetMetaData().GetEntries().size(), 1u);
         return r;
       },
       0,
       {1, 2, 3, 250},
       "TARV::ImageBase::StealImage\n  " + converted},
      {"StealImage without a conversion leaves the source as it was",
       Typed<char>,
       ImageBase::ST_char,
       [&](ImageBase& image) {
         // Float into char has no conversion, so StealImage returns -1 and must not empty the
         // source.
         ImageBase source = floats;
         const int r = image.StealImage(source);
         EXPECT_FALSE(source.IsEmpty());
         return r;
       },
       -1,
       {},
       "ConvertST() not implemented for this target ST"},
      {"StealImage of its own type takes the buffer",
       Typed<unsigned char>,
       ImageBase::ST_unsignedchar,
       [&](ImageBase& image) {
         ImageBase source = bytes;
         // Comparing pointers shows that the buffer itself moved instead of being copied.
         const unsigned char* buffer = source.GetImageData();
         const int r = image.StealImage(source);
         EXPECT_EQ(image.GetImageData(), buffer);
         return r;
       },
       0,
       {1, 2, 3, 250},
       ""},
      {"assignment converts",
       Typed<unsigned char>,
       ImageBase::ST_unsignedchar,
       [&](ImageBase& image) {
         // Assigned through an ImageBase reference, the floats convert as in the typed case: 300.7
         // gives 44 and -1.5 gives 255.
         image = floats;
         return 0;
       },
       0,
       {44, 255},
       "TARV::ImageBase::operator =\n  " + converted},
      {"Release keeps the type",
       Typed<float>,
       ImageBase::ST_float,
       [&](ImageBase& image) {
         image = Image<float>(2, 2, 1);
         image.Release();
         EXPECT_EQ(image.GetDepth(), 4u);
         EXPECT_EQ(image.GetBitDepth(), 32);
         return 0;
       },
       0,
       {},
       ""},
      {"Pad into a destination of another type converts",
       Typed<float>,
       ImageBase::ST_float,
       [&](ImageBase& image) { return bytes.Pad(image, 5, 1, 9); },
       0,
       {1, 2, 3, 250, 9},
       converted},
      {"ConvertST to a type the destination cannot hold is refused",
       Typed<float>,
       ImageBase::ST_float,
       [&](ImageBase& image) {
         image = Untyped<float>({5.f});
         // The refused conversion leaves the destination's earlier value 5 in place.
         return ImageConvert::ConvertST(floats, image, ImageBase::ST_unsignedchar);
       },
       -1,
       {5},
       "destination is a typed image of ST_float and cannot hold ST_unsignedchar"},
      {"Convert refuses a released typed destination of another type",
       Typed<float>,
       ImageBase::ST_float,
       [&](ImageBase& image) {
         ImageBase rgb(1, 1, 3, ImageBase::ST_unsignedchar);
         // A released float image is empty but still typed, so the grey conversion of an unsigned
         // char RGB pixel is refused and nothing is written.
         image.Release();
         return ImageConvert::Convert(rgb, image, ImageBase::CM_Grey, false);
       },
       -1,
       {},
       "color model conversion cannot convert image"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ImageBase> image = c.make();
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.operation(*image), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    // Without an expected message, no conversion is reported either.
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << out;
    EXPECT_TRUE(!c.message.empty() || out.find(converted) == std::string::npos) << c.what << out;
    EXPECT_EQ(image->GetStorageType(), c.type) << c.what;
    // Refused and released cases expect no values and therefore zero bytes.
    EXPECT_EQ(image->GetSizeInBytes(), c.values.size() * image->GetDepth()) << c.what;
    EXPECT_EQ(TypedValues(*image), c.values) << c.what;
  }
}

TEST(Image, FillsAndScansStayInsideTheImage) {
  Image<unsigned char> image(4, 3, 3);
  std::memset(image.GetImageData(), 0, image.GetSizeInBytes());
  // The ROI is clipped to the image: it covers x 2 to 3 and y 1 to 2.
  image.SetROICorners(2, 1, 9, 9);  // reaches beyond the image
  image.FillROIWithValue(7);
  const unsigned char color[3] = {1, 2, 3};
  // The corners behave as exclusive upper bounds here, selecting only pixel (3,2).
  image.SetROICorners(3, 2, 4, 3);
  image.FillROIWithColor(color);
  for (unsigned y = 0; y < 3; ++y)
    for (unsigned x = 0; x < 4; ++x)
      for (unsigned c = 0; c < 3; ++c) {
        unsigned char expected = (x >= 2 && y >= 1) ? 7 : 0;
        if (x == 3 && y == 2) expected = color[c];
        EXPECT_EQ(image.GetImageDataArray()[y][3 * x + c], expected) << x << "," << y;
      }

  Image<unsigned char> planar(2, 2, 3, false);
  std::memset(planar.GetImageData(), 0, planar.GetSizeInBytes());
  planar.SetROICorners(1, 0, 2, 2);
  planar.FillROIWithColor(color);
  // In a planar image the color goes to column 1 of each plane, giving 1s, 2s and 3s in plane
  // order.
  EXPECT_EQ(ValuesOf(planar), (std::vector<unsigned char>{0, 1, 0, 1, 0, 2, 0, 2, 0, 3, 0, 3}));

  unsigned char lo = 99, hi = 99;
  // An ROI wholly outside the image scans nothing, so the outputs keep their prior 99.
  image.SetROICorners(5, 5, 9, 9);  // entirely outside
  image.GetMinMaxPixelValue(lo, hi, 0);
  EXPECT_EQ(lo, 99);
  EXPECT_EQ(hi, 99);
}

TEST(Image, MinMaxKeepsTheFirstPositionInScanOrder) {
  Image<float> row = Row<float>({5, 9, 2, 9, 2});
  float lo = 0, hi = 0;
  unsigned loAt[2] = {9, 9}, hiAt[2] = {9, 9};
  // Ties keep the first hit: minimum 2 at x 2 rather than 4, maximum 9 at x 1 rather than 3.
  row.GetMinMaxPixelValue(lo, hi, 0, loAt, hiAt);
  EXPECT_EQ(lo, 2.f);
  EXPECT_EQ(hi, 9.f);
  EXPECT_EQ(loAt[0], 2u);
  EXPECT_EQ(hiAt[0], 1u);

  // Planar, channel 1, inside a ROI.
  Image<unsigned char> planar(3, 2, 2, false);
  const unsigned char values[12] = {0, 0, 0, 0, 0, 0, /* plane 1 */ 50, 1, 3, 8, 4, 200};
  planar.CopyIn(values);
  // The ROI excludes column 0, so 50 in plane 1 is not seen. The minimum 1 is at (1,0) and the
  // maximum 200 at (2,1).
  planar.SetROICorners(1, 0, 3, 2);
  unsigned char l = 0, h = 0;
  planar.GetMinMaxPixelValue(l, h, 1, loAt, hiAt);
  EXPECT_EQ(l, 1);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(loAt[0], 1u);
  EXPECT_EQ(loAt[1], 0u);
  EXPECT_EQ(hiAt[0], 2u);
  EXPECT_EQ(hiAt[1], 1u);
}

TEST(Image, ScaleShiftBetweenMapsTheROIRangeOverTheWholeImage) {
  Image<unsigned char> image = Row<unsigned char>({50, 75, 100, 30});
  image.SetROICorners(0, 0, 3, 1);
  // The ROI range 50..100 gives scale 255/50 = 5.1 and shift -50: 75 maps to 127.5 and is
  // truncated to 127. 30 maps to -102, whose low byte is 154.
  ASSERT_EQ(image.ScaleShiftBetween(0, 255), 0);
  // 100 maps to just below 255 in double and is truncated; 30, outside the ROI, wraps.
  EXPECT_EQ(ValuesOf(image), (std::vector<unsigned char>{0, 127, 254, 154}));

  Image<float> floats = Row<float>({-1, 0, 3});
  // The range -1..3 gives shift 1 and scale 0.25, so the values become 0, 0.25 and 1.
  ASSERT_EQ(floats.ScaleShiftBetween(0, 1), 0);
  EXPECT_EQ(ValuesOf(floats), (std::vector<float>{0.f, 0.25f, 1.f}));
  // Applies (v + shift) * scale: 0 becomes 2, 0.25 becomes 2.5 and 1 becomes 4.
  EXPECT_EQ(floats.ScaleShift(2.0, 1.0), 0);
  EXPECT_EQ(ValuesOf(floats), (std::vector<float>{2.f, 2.5f, 4.f}));

  Image<unsigned char> flat = Row<unsigned char>({4, 4, 4});
  double scale = 7, shift = 7;
  // Equal minimum and maximum give no scale, so -1 is returned and the outputs are left unwritten.
  EXPECT_EQ(flat.GetScaleShift(0, 255, scale, shift), -1);
  EXPECT_EQ(scale, 7);
  testing::internal::CaptureStdout();
  EXPECT_EQ(flat.ScaleShiftBetween(0, 255), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                ErrorText("TARV::Image<unsigned char>::ScaleShiftBetween",
                          "Cannot scale-shift, error in determining numbers.")),
            std::string::npos);
  // The failed scale-shift leaves the pixels untouched.
  EXPECT_EQ(ValuesOf(flat), (std::vector<unsigned char>{4, 4, 4}));
}

// One-byte images map through a table of all 256 values; the result must be the per-value
// computation in double, on the vector path and in the tail alike, in every vector build. The
// AVX2 build computes in float where that reproduces the table (0.9) and not where it does
// not (0.7 maps 90 to 63 in double, to 62 in float).
TEST(Image, ByteScaleShiftEqualsThePerValueComputation) {
  struct Case {
    double scale, shift;
  };
  // The cases include large scales and shifts that drive results far outside the byte range.
  const Case cases[] = {{255.0 / 50.0, -50.0}, {-3.3, 7.25}, {1e10, 0.0},
                        {0.5, -300.0},         {0.7, 0.0},   {0.9, 0.0}};
  using ImageConvertDetail::VectorUnit;
  for (const VectorUnit unit : {VectorUnit::Baseline, VectorUnit::Avx2, VectorUnit::Avx512})
    for (const Case& c : cases) {
      // Limits the vector path to this unit, so each build is compared with the same reference.
      ImageConvertDetail::LimitVectorUnit(unit);
      std::vector<unsigned char> values(333);
      for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<unsigned char>(i * 11);
      Image<unsigned char> bytes = Row(values);
      // The same bytes read as signed char test the signed path of the table.
      Image<char> chars(333, 1, 1);
      std::memcpy(chars.GetImageData(), values.data(), values.size());
      bytes.ScaleShift(c.scale, c.shift);
      chars.ScaleShift(c.scale, c.shift);
      for (std::size_t i = 0; i < values.size(); ++i) {
        const double u = (values[i] + c.shift) * c.scale;
        const double s = (static_cast<signed char>(values[i]) + c.shift) * c.scale;
        // Reference conversion: results inside the 32-bit integer range truncate toward zero and
        // keep their low byte; anything outside becomes 0.
        auto lowByte = [](double v) {
          return static_cast<unsigned char>(
              v > -2147483649.0 && v < 2147483648.0 ? static_cast<long long>(v) & 0xff : 0);
        };
        ASSERT_EQ(bytes.GetImageData()[i], lowByte(u)) << i << ", unit " << int(unit);
        ASSERT_EQ(static_cast<unsigned char>(chars.GetImageData()[i]), lowByte(s)) << i;
      }
    }
  // Resets the limit after the loop so that later tests do not inherit the last unit set in it.
  ImageConvertDetail::LimitVectorUnit(ImageConvertDetail::VectorUnit::Avx512);
}

TEST(Image, ThresholdsReplaceWholeImageValues) {
  Image<float> image = Row<float>({1, 5, 3, 7});
  // The ROI covers only the first value, yet every value is tested.
  image.SetROICorners(0, 0, 1, 1);  // thresholds ignore the ROI
  // 5 itself is replaced, so values at or above the threshold change.
  image.ReplaceAboveThreshold(5, 0);
  EXPECT_EQ(ValuesOf(image), (std::vector<float>{1, 0, 3, 0}));
  // Both 1 and 0 become -1, so values at or below the threshold change.
  image.ReplaceBelowThreshold(1, -1);
  EXPECT_EQ(ValuesOf(image), (std::vector<float>{-1, -1, 3, -1}));
  Image<unsigned char> bytes = Row<unsigned char>({200, 100});
  bytes.ReplaceAboveThreshold(150, 1);
  EXPECT_EQ(ValuesOf(bytes), (std::vector<unsigned char>{1, 100}));
}

TEST(Image, BilinearInterpolation) {
  Image<unsigned char> grey = Row<unsigned char>({0, 10, 20, 30});
  // Reinitialising turns the row into a 2 by 2 grey image that is then filled as a square.
  grey.Init(2, 2, 1);
  const unsigned char square[4] = {0, 10, 20, 30};
  grey.CopyIn(square);
  struct Case {
    double x, y, expected;
  };
  // The centre averages all four corners to 15; (0.25,0) lies a quarter of the way from 0 to 10,
  // giving 2.5.
  const Case cases[] = {{0.5, 0.5, 15}, {1, 0, 10}, {0, 1, 20}, {0.25, 0, 2.5}, {1, 1, 30}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(grey.BilinearInterpolation(c.x, c.y, 5), c.expected) << c.x << "," << c.y;
  }

  Image<unsigned char> planar(2, 2, 3, false);
  // Plane 1 holds the square, so sampling channel 1 gives the same 15 as the grey case.
  const unsigned char planes[12] = {0, 0, 0, 0, 0, 10, 20, 30, 0, 0, 0, 0};
  planar.CopyIn(planes);
  EXPECT_DOUBLE_EQ(planar.BilinearInterpolation(0.5, 0.5, 1), 15);
  Image<unsigned char> interleaved(2, 2, 3);
  // Channel 1 sits at offsets 1, 4, 7 and 10 and holds the same square values.
  const unsigned char pixels[12] = {0, 0, 0, 0, 10, 0, 0, 20, 0, 0, 30, 0};
  interleaved.CopyIn(pixels);
  EXPECT_DOUBLE_EQ(interleaved.BilinearInterpolation(0.5, 0.5, 1), 15);
  EXPECT_DOUBLE_EQ(interleaved.BilinearInterpolationInterleaved(0.5, 0.5, 1), 15);

  // Planar images other than RGB are refused with -1 and a report.
  planar.SetColorModel(ImageBase::CM_HSV);
  testing::internal::CaptureStdout();
  EXPECT_EQ(planar.BilinearInterpolation(0.5, 0.5, 1), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                ErrorText("TARV::Image<unsigned char>::BilinearInterpolation",
                          "BilinearInterpolation() not implemented for planar non-rgb ")),
            std::string::npos);
}

TEST(Image, AppendChannel) {
  Image<float> image(2, 1, 2);
  const float pixels[4] = {1, 2, 3, 4};
  image.CopyIn(pixels);
  image.SetColorModel(ImageBase::CM_DepthAndVariance);
  Image<float> extra = Row<float>({9, 8});
  ASSERT_EQ(image.AppendChannel(extra), 0);
  EXPECT_EQ(image.GetChannelCount(), 3u);
  // Three float channels over two pixels give 24 bytes per row.
  EXPECT_EQ(image.GetWidthStep(), 24);
  EXPECT_EQ(ValuesOf(image), (std::vector<float>{1, 2, 9, 3, 4, 8}));
  EXPECT_EQ(image.GetColorModel(), ImageBase::CM_DepthAndVariance);

  Image<float> planar(2, 1, 1, false);
  planar.CopyIn(pixels);
  ASSERT_EQ(planar.AppendChannel(extra), 0);
  EXPECT_EQ(ValuesOf(planar), (std::vector<float>{1, 2, 9, 8}));
  // For a planar image, row pointer 1 points to the start of the appended plane.
  EXPECT_EQ(planar.GetImageDataArray()[1][0], 9.f);

  struct Failure {
    Image<float> other;
    const char* message;
  };
  // A height mismatch and a second image of two channels are both refused.
  Failure failures[] = {
      {Image<float>(2, 2, 1), "KOVIMage::AppendChannel(): second image has different dimensions"},
      {Image<float>(2, 1, 2), "KOVIMage::AppendChannel(): second image has different dimensions"},
  };
  for (Failure& f : failures) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(image.AppendChannel(f.other), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  ErrorText("TARV::Image<float>::AppendChannel", f.message)),
              std::string::npos);
    // A refused append leaves the image at its three channels.
    EXPECT_EQ(image.GetChannelCount(), 3u);
  }
  Image<float> empty, emptyToo;
  testing::internal::CaptureStdout();
  // Two empty images are refused with a different report.
  EXPECT_EQ(empty.AppendChannel(emptyToo), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "\n  Image::Append(): one or both images are empty\n"),
            std::string::npos);
}

}  // namespace
}  // namespace TARV
