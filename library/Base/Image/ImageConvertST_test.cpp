/*
 * Tests ConvertST on one-row, one-channel images built from raw values. They check the value table
 * for each supported pair, agreement between vector kernels and scalar tails on special floats,
 * and logged refusals that still reshape the output. They also check which companions survive
 * (UUID, meta data, colour model, ROI) and that a planar layout is kept.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Base/Image/ImageConvert.h"

namespace TARV {
namespace {

// A 1-channel image of `type` holding `bytes` (the values in machine order).
template <class V>
ImageBase Holding(ImageBase::StorageType type, const std::vector<V>& values) {
  // The width is the number of values, with height 1 and one channel, and the bytes are copied as
  // they lie in memory.
  ImageBase image(static_cast<unsigned>(values.size()), 1, 1, type);
  std::memcpy(image.GetImageData(), values.data(), values.size() * sizeof(V));
  return image;
}

template <class V>
std::vector<V> ValuesOf(const ImageBase& image) {
  // V must match the image's storage type, because the bytes are read back as they are.
  std::vector<V> values(image.GetPixelCount() * image.GetChannelCount());
  std::memcpy(values.data(), image.GetImageData(), values.size() * sizeof(V));
  return values;
}

TEST(ConvertST, ValuesWrapAsTheTableSays) {
  const ImageBase floats = Holding<float>(ImageBase::ST_float, {300.7f, -1.5f, 0.9f, 255.f});
  const ImageBase chars = Holding<signed char>(ImageBase::ST_char, {-1, 127, -128, 5});
  const ImageBase ints = Holding<std::int32_t>(ImageBase::ST_int, {300, -1, 256, 70000});
  const ImageBase uchars = Holding<unsigned char>(ImageBase::ST_unsignedchar, {0, 255, 7, 128});
  const ImageBase ushorts =
      Holding<std::uint16_t>(ImageBase::ST_unsignedshortint, {65535, 0, 1, 300});
  ImageBase out;

  ASSERT_EQ(ImageConvert::ConvertST(floats, out, ImageBase::ST_unsignedchar), 0);
  // Floats truncate toward zero and then keep the low byte: 300.7 becomes 300 and then 44, and
  // -1.5 becomes -1 and then 255.
  EXPECT_EQ(ValuesOf<unsigned char>(out), (std::vector<unsigned char>{44, 255, 0, 255}));
  ASSERT_EQ(ImageConvert::ConvertST(chars, out, ImageBase::ST_unsignedchar), 0);
  EXPECT_EQ(ValuesOf<unsigned char>(out), (std::vector<unsigned char>{255, 127, 128, 5}));
  ASSERT_EQ(ImageConvert::ConvertST(ints, out, ImageBase::ST_unsignedchar), 0);
  // The low byte is kept: 70000 - 273 * 256 = 112, and 256 becomes 0.
  EXPECT_EQ(ValuesOf<unsigned char>(out), (std::vector<unsigned char>{44, 255, 0, 112}));

  ASSERT_EQ(ImageConvert::ConvertST(uchars, out, ImageBase::ST_unsignedshortint), 0);
  EXPECT_EQ(ValuesOf<std::uint16_t>(out), (std::vector<std::uint16_t>{0, 255, 7, 128}));

  ASSERT_EQ(ImageConvert::ConvertST(chars, out, ImageBase::ST_int), 0);
  EXPECT_EQ(ValuesOf<std::int32_t>(out), (std::vector<std::int32_t>{-1, 127, -128, 5}));
  ASSERT_EQ(ImageConvert::ConvertST(uchars, out, ImageBase::ST_int), 0);
  EXPECT_EQ(ValuesOf<std::int32_t>(out), (std::vector<std::int32_t>{0, 255, 7, 128}));
  ASSERT_EQ(ImageConvert::ConvertST(ushorts, out, ImageBase::ST_int), 0);
  EXPECT_EQ(ValuesOf<std::int32_t>(out), (std::vector<std::int32_t>{65535, 0, 1, 300}));
  ASSERT_EQ(ImageConvert::ConvertST(floats, out, ImageBase::ST_int), 0);
  // Truncation toward zero: 300.7 becomes 300, -1.5 becomes -1 and 0.9 becomes 0.
  EXPECT_EQ(ValuesOf<std::int32_t>(out), (std::vector<std::int32_t>{300, -1, 0, 255}));

  ASSERT_EQ(ImageConvert::ConvertST(ints, out, ImageBase::ST_float), 0);
  EXPECT_EQ(ValuesOf<float>(out), (std::vector<float>{300.f, -1.f, 256.f, 70000.f}));
  ASSERT_EQ(ImageConvert::ConvertST(chars, out, ImageBase::ST_float), 0);
  EXPECT_EQ(ValuesOf<float>(out), (std::vector<float>{-1.f, 127.f, -128.f, 5.f}));
  ASSERT_EQ(ImageConvert::ConvertST(ushorts, out, ImageBase::ST_float), 0);
  EXPECT_EQ(ValuesOf<float>(out), (std::vector<float>{65535.f, 0.f, 1.f, 300.f}));
  ASSERT_EQ(ImageConvert::ConvertST(uchars, out, ImageBase::ST_float), 0);
  EXPECT_EQ(ValuesOf<float>(out), (std::vector<float>{0.f, 255.f, 7.f, 128.f}));
  EXPECT_EQ(out.GetStorageType(), ImageBase::ST_float);
  // A float takes four bytes, so the depth follows the new storage type.
  EXPECT_EQ(out.GetDepth(), 4u);
}

// The vector kernels and the scalar tails must agree on every float, in range or not: values
// outside the int range and NaN truncate to INT_MIN (low byte 0), everything else toward zero.
TEST(ConvertST, EveryFloatTruncatesAlikeInVectorAndTail) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The list sits at the edges of the int range: 2147483520 is the largest float below 2^31, 2^31
  // itself is out of range, and -2^31 is in range while the next float below it is not.
  const float specials[] = {
      300.7f, -1.5f, 0.9f,  255.f, -0.f, 2147483520.f, 2147483648.f, -2147483648.f, -2147483904.f,
      3e9f,   -3e9f, 1e38f, inf,   -inf, nan,          65535.9f,     -129.99f};
  std::vector<float> values;
  // Because 5 and 17 share no factor, the index (i * 5) % 17 visits every special value, mixed in
  // different orders.
  for (int i = 0; i < 77; ++i) values.push_back(specials[(i * 5) % 17]);  // 77: vector + tail
  const ImageBase floats = Holding<float>(ImageBase::ST_float, values);
  ImageBase ints, bytes;
  ASSERT_EQ(ImageConvert::ConvertST(floats, ints, ImageBase::ST_int), 0);
  ASSERT_EQ(ImageConvert::ConvertST(floats, bytes, ImageBase::ST_unsignedchar), 0);
  const std::vector<std::int32_t> i32 = ValuesOf<std::int32_t>(ints);
  const std::vector<unsigned char> u8 = ValuesOf<unsigned char>(bytes);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const float v = values[i];
    const std::int32_t expected = (v >= -2147483648.0f && v < 2147483648.0f)
                                      ? static_cast<std::int32_t>(std::trunc(v))
                                      : INT32_MIN;
    EXPECT_EQ(i32[i], expected) << v << " at " << i;
    EXPECT_EQ(u8[i], static_cast<unsigned char>(expected & 0xff)) << v << " at " << i;
  }

  std::vector<unsigned char> all(300);
  // 7 is odd, so i * 7 mod 256 for the first 256 indices hits every byte value once.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<unsigned char>(i * 7);
  ImageBase widened;
  ASSERT_EQ(ImageConvert::ConvertST(Holding<unsigned char>(ImageBase::ST_unsignedchar, all),
                                    widened, ImageBase::ST_float),
            0);
  const std::vector<float> f32 = ValuesOf<float>(widened);
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(f32[i], static_cast<float>(all[i]));
}

TEST(ConvertST, RefusesUnsupportedPairs) {
  struct Case {
    ImageBase::StorageType source, target;
    const char* message;
  };
  // ST_double and ST_char are not among the targets the switch handles, so they reach the default
  // message; the other pairs name an unhandled source.
  const Case cases[] = {
      {ImageBase::ST_float, ImageBase::ST_double, "ConvertST() not implemented for this target ST"},
      {ImageBase::ST_unsignedchar, ImageBase::ST_char,
       "ConvertST() not implemented for this target ST"},
      {ImageBase::ST_int, ImageBase::ST_unsignedshortint, "ConvertST() not fully implemented"},
      {ImageBase::ST_shortint, ImageBase::ST_unsignedchar,
       "ConvertST() not fully implemented ST_shortint"},
      {ImageBase::ST_double, ImageBase::ST_int, "ConvertST() not fully implemented"},
      {ImageBase::ST_double, ImageBase::ST_float, "ConvertST() not fully implemented ST_double"},
  };
  for (const Case& c : cases) {
    ImageBase source(3, 2, 1, c.source);
    std::memset(source.GetImageData(), 0, source.GetSizeInBytes());
    ImageBase out;
    // The refusal is printed on standard output, so the test captures it and matches the text that
    // follows the function's name.
    testing::internal::CaptureStdout();
    EXPECT_EQ(ImageConvert::ConvertST(source, out, c.target), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  std::string(" : TARV::ImageConvert::ConvertST\n  ") + c.message + "\n"),
              std::string::npos)
        << c.message;
    // Even a refused conversion leaves the output reinitialised to the target type and the
    // source's width.
    EXPECT_EQ(out.GetStorageType(), c.target);
    EXPECT_EQ(out.GetWidth(), 3u);
  }
}

TEST(ConvertST, CopiesCompanionsOnlyForTheSameType) {
  ImageBase source = Holding<float>(ImageBase::ST_float, {1.f, 2.f, 3.f, 4.f});
  source.SetUUID(UUID::Generate(true));
  source.GetMetaData().AddTag("#[Note]", "kept");
  source.SetColorModel(ImageBase::CM_Depth);
  source.SetROICorners(1, 0, 3, 1);

  ImageBase same;
  // A same-type conversion is a plain assignment, so the UUID and meta data come along.
  ASSERT_EQ(ImageConvert::ConvertST(source, same, ImageBase::ST_float), 0);
  EXPECT_EQ(same.GetUUID(), source.GetUUID());
  EXPECT_TRUE(same.GetUUID().IsValid());
  EXPECT_EQ(same.GetMetaData().GetEntries().size(), 1u);
  EXPECT_EQ(ValuesOf<float>(same), ValuesOf<float>(source));

  // A destination that already holds pixels and meta data of its own loses the meta data.
  ImageBase other(5, 5, 3, ImageBase::ST_int);
  other.GetMetaData().Add(4, 1, "x");
  const UUID ownId = UUID::Generate(true);
  other.SetUUID(ownId);
  ASSERT_EQ(ImageConvert::ConvertST(source, other, ImageBase::ST_unsignedchar), 0);
  // The destination keeps its own UUID, ends with empty meta data, and takes the colour model and
  // ROI from the source.
  EXPECT_EQ(other.GetUUID(), ownId);
  EXPECT_TRUE(other.GetMetaData().GetEntries().empty());
  EXPECT_EQ(other.GetColorModel(), ImageBase::CM_Depth);
  unsigned ulx, uly, lrx, lry;
  other.GetROICorners(ulx, uly, lrx, lry);
  EXPECT_EQ(ulx, 1u);
  EXPECT_EQ(lrx, 3u);
  EXPECT_EQ(lry, 1u);

  testing::internal::CaptureStdout();
  // The self-conversion is refused before anything is written, so the source's values stay as they
  // were.
  EXPECT_EQ(ImageConvert::ConvertST(source, source, ImageBase::ST_unsignedchar), -1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ValuesOf<float>(source), (std::vector<float>{1.f, 2.f, 3.f, 4.f}));
}

TEST(ConvertST, KeepsThePlanarOrderOfItsSource) {
  // The false argument makes the image planar.
  ImageBase planar(2, 1, 3, ImageBase::ST_unsignedchar, false);
  const unsigned char planes[6] = {1, 2, 3, 4, 5, 6};  // R R G G B B
  planar.CopyIn(planes);
  ImageBase out;
  ASSERT_EQ(ImageConvert::ConvertST(planar, out, ImageBase::ST_float), 0);
  EXPECT_FALSE(out.IsInterleaved());
  // Each row of a plane is 2 floats of 4 bytes.
  EXPECT_EQ(out.GetWidthStep(), 8);
  // The last argument picks the plane: the B plane's second value is 6 and the G plane's first
  // value is 3.
  EXPECT_EQ(out.PixelValue<float>(1, 0, 2), 6.f);
  EXPECT_EQ(out.PixelValue<float>(0, 0, 1), 3.f);
}

}  // namespace
}  // namespace TARV
