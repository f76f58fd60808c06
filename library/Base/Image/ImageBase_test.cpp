/*
 * Tests ImageBase's construction, copying, buffer hand-over, geometry edits and printing. Each
 * test builds its own images, so no state is shared between tests. Failures are checked by
 * capturing standard output and searching it for the diagnostic text that ErrorText rebuilds. Ramp
 * supplies small grey images whose values encode their coordinates, so a moved or flipped pixel
 * shows where it came from.
 */
#include "Base/Image/ImageBase.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <sstream>
#include <string>

namespace TARV {
namespace {

// Rebuilds the tail of a reported error, " : function" followed by the indented message. Tests
// search for it with find, so whatever precedes it in the output does not matter.
std::string ErrorText(const std::string& function, const std::string& message) {
  return " : " + function + "\n  " + message + "\n";
}

// A grey unsigned char image whose value at (x, y) is 10 * y + x.
ImageBase Ramp(unsigned width, unsigned height) {
  // Values stay below 256 only while 10 * (height - 1) + width - 1 does; every Ramp here is at
  // most 3 x 3, whose largest value is 22.
  ImageBase image(width, height, 1, ImageBase::ST_unsignedchar);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) image.GetImageDataArray()[y][x] = 10 * y + x;
  return image;
}

// The channel count alone picks the colour model (1 grey, 2 YUYV422, 3 RGB, 4 RGBA, 5 none), and
// the storage type picks the byte depth. The row step is width * channels * depth; for example,
// RGB float gives 7 * 3 * 4 = 84 bytes.
TEST(ImageBase, InitDerivesColorModelDepthAndLayout) {
  struct Case {
    unsigned channels;
    ImageBase::StorageType type;
    ImageBase::ColorModel model;
    unsigned depth;
    int bitDepth;
  };
  const Case cases[] = {
      {1, ImageBase::ST_unsignedchar, ImageBase::CM_Grey, 1, 8},
      {2, ImageBase::ST_shortint, ImageBase::CM_YUYV422, 2, 16},
      {3, ImageBase::ST_float, ImageBase::CM_RGB, 4, 32},
      {4, ImageBase::ST_double, ImageBase::CM_RGBA, 8, 64},
      {5, ImageBase::ST_int, ImageBase::CM_invalid, 4, 32},
  };
  for (const Case& c : cases) {
    // A fresh image's ROI spans the whole image, with exclusive lower-right corners (7, 5), and
    // its identifier is not yet valid.
    ImageBase image(7, 5, c.channels, c.type);
    EXPECT_EQ(image.GetColorModel(), c.model) << c.channels;
    EXPECT_EQ(image.GetDepth(), c.depth);
    EXPECT_EQ(image.GetBitDepth(), c.bitDepth);
    EXPECT_EQ(image.GetWidthStep(), static_cast<int>(7 * c.channels * c.depth));
    EXPECT_EQ(image.GetSizeInBytes(), 7u * 5 * c.channels * c.depth);
    // Row pointers are byte pointers, so row 4 lies exactly four row steps past the start of the
    // data.
    EXPECT_EQ(image.GetImageDataArray()[4] - image.GetImageData(), 4 * image.GetWidthStep());
    unsigned ulx, uly, lrx, lry;
    image.GetROICorners(ulx, uly, lrx, lry);
    EXPECT_EQ(lrx, 7u);
    EXPECT_EQ(lry, 5u);
    EXPECT_FALSE(image.GetUUID().IsValid());
  }
}

// Planar storage puts each channel's whole plane after the previous one. The row step is therefore
// one plane row, 4 values * 4 bytes = 16, and the value index is channel * width * height + y *
// width + x.
TEST(ImageBase, PlanarLayoutHasOneRowPointerPerPlaneRow) {
  ImageBase image(4, 3, 2, ImageBase::ST_float, false);
  EXPECT_EQ(image.GetWidthStep(), 16);
  // Six row pointers: three rows of plane 0, then three of plane 1.
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(image.GetImageDataArray()[i] - image.GetImageData(), 16 * i);
  float* values = reinterpret_cast<float*>(image.GetImageData());
  for (int i = 0; i < 24; ++i) values[i] = static_cast<float>(i);
  EXPECT_EQ(image.PixelValue<float>(0, 0, 1), 12.0f);  // byte 12 * Depth_
  // Channel 1 starts at 12, so (3, 2) is 12 + 2 * 4 + 3 = 23.
  EXPECT_EQ(image.PixelValue<float>(3, 2, 1), 23.0f);
  EXPECT_EQ(image.PixelValue<float>(1, 2, 0), 9.0f);
}

// The byte count of width * height * channels * 8 overflows. Init must throw bad_alloc and leave
// the image as empty as before.
TEST(ImageBase, SizesBeyondTheAddressSpaceAreRefused) {
  ImageBase image;
  EXPECT_THROW(image.Init(0xffffffffu, 0xffffffffu, 0xffffffffu, ImageBase::ST_double),
               std::bad_alloc);
  EXPECT_TRUE(image.IsEmpty());
  EXPECT_EQ(image.GetWidth(), 0u);
}

// Source 3 x 2 and target 2 x 3 have the same pixel count, channel count and type, so assignment
// keeps the target's buffer. The header, identifier, meta data, ROI and colour model still come
// from the source.
TEST(ImageBase, AssignmentCopiesEverythingAndReusesEqualBuffers) {
  ImageBase source = Ramp(3, 2);
  source.SetUUID(UUID::Generate(true));
  source.GetMetaData().AddTag("#[Note]", "hello");
  source.SetROICorners(1, 0, 3, 2);
  source.SetColorModel(ImageBase::CM_Bayer_RGGB);

  ImageBase target(2, 3, 1, ImageBase::ST_unsignedchar);
  const unsigned char* buffer = target.GetImageData();
  target = source;
  EXPECT_EQ(target.GetImageData(), buffer);  // equal pixel count, channels and type
  EXPECT_EQ(target.GetWidth(), 3u);
  EXPECT_EQ(target.GetHeight(), 2u);
  EXPECT_EQ(target.GetColorModel(), ImageBase::CM_Bayer_RGGB);
  EXPECT_EQ(target.GetImageDataArray()[1][2], 12);
  EXPECT_TRUE(target.GetUUID().IsValid());
  EXPECT_EQ(target.GetUUID(), source.GetUUID());
  ASSERT_EQ(target.GetMetaData().GetEntries().size(), 1u);
  std::ostringstream roi;
  roi << target.GetROI();
  // The ROI text shows the corner pair (1, 0) to (3, 2) and the size derived from it, 3 x 2.
  EXPECT_EQ(roi.str(), "ROI (3x2) type: ROI_Corners : (1, 0)  <-->  (3, 2)");

  // Copy construction, unlike assignment onto a matching image, allocates its own buffer.
  ImageBase copy(source);
  EXPECT_NE(copy.GetImageData(), source.GetImageData());
  EXPECT_EQ(copy.GetImageDataArray()[1][0], 10);

  // Assigning an empty image also empties the target: no row pointers, invalid types and no meta
  // data.
  ImageBase empty;
  target = empty;
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_EQ(target.GetStorageType(), ImageBase::ST_invalid);
  EXPECT_EQ(target.GetColorModel(), ImageBase::CM_invalid);
  EXPECT_EQ(target.GetImageDataArray(), nullptr);
  EXPECT_TRUE(target.GetMetaData().GetEntries().empty());
}

// Init and Release both discard meta data, but the identifier survives either call.
TEST(ImageBase, ReleaseAndInitDropMetaDataButKeepTheIdentifier) {
  ImageBase image(4, 4, 1, ImageBase::ST_unsignedchar, false);
  image.SetUUID(UUID::Generate(true));
  image.GetMetaData().Add(3, 0, nullptr);
  image.Init(2, 2, 3, ImageBase::ST_float, false);
  EXPECT_TRUE(image.GetMetaData().GetEntries().empty());
  EXPECT_TRUE(image.GetUUID().IsValid());

  image.GetMetaData().Add(3, 0, nullptr);
  image.Release();
  EXPECT_TRUE(image.IsEmpty());
  // A released image reports planar order, a zero-width ROI, an invalid storage type and a bit
  // depth of 0.
  EXPECT_FALSE(image.IsInterleaved());
  EXPECT_TRUE(image.GetUUID().IsValid());
  EXPECT_TRUE(image.GetMetaData().GetEntries().empty());
  EXPECT_EQ(image.GetROI().GetWidth(), 0u);
  EXPECT_EQ(image.GetStorageType(), ImageBase::ST_invalid);
  EXPECT_EQ(image.GetBitDepth(), 0);
}

// StealImage moves the pixel buffer, storage type, meta data and ROI into the thief, which keeps
// its own identifier. The source keeps its header but loses its data and row pointers.
TEST(ImageBase, StealImageHandsTheBufferOver) {
  ImageBase source = Ramp(3, 2);
  source.GetMetaData().Add(1, 0, nullptr);
  source.SetROICorners(0, 1, 2, 2);
  ImageBase thief(5, 5, 3, ImageBase::ST_float);
  const UUID id = UUID::Generate(true);
  thief.SetUUID(id);
  const unsigned char* buffer = source.GetImageData();

  EXPECT_EQ(thief.StealImage(source), 0);
  EXPECT_EQ(thief.GetImageData(), buffer);
  EXPECT_EQ(thief.GetImageDataArray()[1][1], 11);
  EXPECT_EQ(thief.GetStorageType(), ImageBase::ST_unsignedchar);
  EXPECT_EQ(thief.GetUUID(), id);
  EXPECT_EQ(thief.GetMetaData().GetEntries().size(), 1u);
  unsigned ulx, uly, lrx, lry;
  thief.GetROICorners(ulx, uly, lrx, lry);
  EXPECT_EQ(uly, 1u);
  EXPECT_TRUE(source.IsEmpty());
  EXPECT_EQ(source.GetImageDataArray(), nullptr);
  EXPECT_EQ(source.GetWidth(), 3u);  // the header stays
  EXPECT_TRUE(source.GetMetaData().GetEntries().empty());

  // Stealing from the now empty source fails with -1, reports the error, and leaves the thief's
  // buffer in place.
  testing::internal::CaptureStdout();
  EXPECT_EQ(thief.StealImage(source), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                ErrorText("TARV::ImageBase::StealImage", "tried to steal empty image")),
            std::string::npos);
  EXPECT_EQ(thief.GetImageData(), buffer);
}

// Flip reverses the row order. Ramp(2, 3) holds rows {0, 1}, {10, 11}, {20, 21}, so afterwards row
// 0 starts with 20 and row 2 ends with 1.
TEST(ImageBase, FlipTurnsInterleavedImagesUpsideDown) {
  ImageBase image = Ramp(2, 3);
  EXPECT_EQ(image.Flip(), 0);
  EXPECT_EQ(image.GetImageDataArray()[0][1], 21);
  EXPECT_EQ(image.GetImageDataArray()[1][0], 10);
  EXPECT_EQ(image.GetImageDataArray()[2][1], 1);

  // An empty image fails without any check on the output; a planar one fails with a report and
  // keeps every byte.
  ImageBase empty;
  EXPECT_EQ(empty.Flip(), -1);

  ImageBase planar(2, 2, 3, ImageBase::ST_unsignedchar, false);
  for (int i = 0; i < 12; ++i) planar.GetImageData()[i] = static_cast<unsigned char>(i);
  testing::internal::CaptureStdout();
  EXPECT_EQ(planar.Flip(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                ErrorText("TARV::ImageBase::Flip", "Flip not implemented for planar images.")),
            std::string::npos);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(planar.GetImageData()[i], i);
}

// Pad copies the image into the top-left corner of a larger destination and fills the rest from
// the value's low byte: 0x107 becomes 7 in unsigned char.
TEST(ImageBase, PadFillsTheNewAreaWithTheLowByte) {
  ImageBase image = Ramp(3, 2);
  image.SetBitDepth(6);
  image.GetMetaData().Add(2, 0, nullptr);
  ImageBase padded;
  padded.SetUUID(UUID::Generate(true));
  ASSERT_EQ(image.Pad(padded, 4, 4, 0x107), 0);
  const unsigned char expected[4][4] = {{0, 1, 2, 7}, {10, 11, 12, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(padded.GetImageDataArray()[y][x], expected[y][x]);
  // The bit depth carries over, but the destination's identifier is reset to invalid and no meta
  // data is copied.
  EXPECT_EQ(padded.GetBitDepth(), 6);
  EXPECT_FALSE(padded.GetUUID().IsValid());
  EXPECT_TRUE(padded.GetMetaData().GetEntries().empty());

  struct Failure {
    bool interleaved;
    unsigned width, height;
    const char* message;
  };
  // Shrinking either dimension, or padding a planar source, is refused. The destination keeps its
  // 1 x 1 size.
  const Failure failures[] = {
      {true, 2, 4, "can only increase image size. Sorry."},
      {true, 4, 1, "can only increase image size. Sorry."},
      {false, 4, 4, "can work on interleaved images, only. Sorry."},
  };
  for (const Failure& f : failures) {
    ImageBase source(3, 2, 1, ImageBase::ST_unsignedchar, f.interleaved);
    ImageBase untouched = Ramp(1, 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(source.Pad(untouched, f.width, f.height, 0), -1);
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find(ErrorText("TARV::ImageBase::Pad", f.message)),
        std::string::npos);
    EXPECT_EQ(untouched.GetWidth(), 1u);
  }
}

// IsPowerOfTwoSize writes the smallest power of two at or above each side and returns whether both
// sides already are one. For example, 640 x 480 becomes 1024 x 512, 1 stays 1, 3 becomes 4, and 0
// x 0 counts as already done with 0 x 0.
TEST(ImageBase, PadsToPowersOfTwo) {
  struct Case {
    unsigned width, height, powerWidth, powerHeight;
    bool already;
  };
  const Case cases[] = {{640, 480, 1024, 512, false},
                        {256, 256, 256, 256, true},
                        {1, 3, 1, 4, false},
                        {0, 0, 0, 0, true}};
  for (const Case& c : cases) {
    ImageBase image(c.width, c.height, 1, ImageBase::ST_unsignedchar);
    unsigned w = 1, h = 1;
    EXPECT_EQ(image.IsPowerOfTwoSize(w, h), c.already) << c.width << "x" << c.height;
    EXPECT_EQ(w, c.powerWidth);
    EXPECT_EQ(h, c.powerHeight);
  }

  ImageBase image = Ramp(3, 3);
  ImageBase padded;
  // 3 x 3 pads to 4 x 4, and the new corner (3, 3) holds the fill value 9.
  ASSERT_EQ(image.PadToPowerOfTwo(padded, 9), 0);
  EXPECT_EQ(padded.GetWidth(), 4u);
  EXPECT_EQ(padded.GetImageDataArray()[3][3], 9);

  // An image already a power of two is left alone by the in-place form: same buffer, result 0.
  ImageBase square(256, 256, 1, ImageBase::ST_unsignedchar);
  const unsigned char* buffer = square.GetImageData();
  EXPECT_EQ(square.PadToPowerOfTwo(0), 0);
  EXPECT_EQ(square.GetImageData(), buffer);

  image.GetMetaData().Add(4, 0, nullptr);
  // In place, the old values keep their coordinates, (2, 2) stays 22, the new column gets 5, and
  // the meta data is dropped.
  EXPECT_EQ(image.PadToPowerOfTwo(5), 0);
  EXPECT_EQ(image.GetWidth(), 4u);
  EXPECT_EQ(image.GetImageDataArray()[2][2], 22);
  EXPECT_EQ(image.GetImageDataArray()[2][3], 5);
  EXPECT_TRUE(image.GetMetaData().GetEntries().empty());
}

// The ROI's lower-right corner is exclusive. Corners (5, 5) and (15, 15) cover exactly 10 x 10
// pixels, the patch's size, and nothing outside changes.
TEST(ImageBase, Paste2ROIWritesExactlyTheROI) {
  ImageBase target(20, 20, 1, ImageBase::ST_unsignedchar);
  std::memset(target.GetImageData(), 0, target.GetSizeInBytes());
  ImageBase patch(10, 10, 1, ImageBase::ST_unsignedchar);
  std::memset(patch.GetImageData(), 1, patch.GetSizeInBytes());
  target.SetROICorners(5, 5, 15, 15);
  ASSERT_EQ(target.Paste2ROI(patch), 0);
  for (unsigned y = 0; y < 20; ++y)
    for (unsigned x = 0; x < 20; ++x)
      EXPECT_EQ(target.GetImageDataArray()[y][x], (x >= 5 && x < 15 && y >= 5 && y < 15) ? 1 : 0)
          << x << ", " << y;
}

// Each case differs from a fitting paste in one respect only: ROI size, colour model, position
// beyond the 8 x 8 image, or value type. Each must return -1 with its report.
TEST(ImageBase, Paste2ROIRefusesWhatDoesNotFit) {
  struct Case {
    unsigned ulx, uly, lrx, lry;
    unsigned patchWidth;
    ImageBase::StorageType patchType;
    ImageBase::ColorModel patchModel;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, 4, 4, 3, ImageBase::ST_unsignedchar, ImageBase::CM_Grey,
       "ImageBase:Paste2ROI():  ROI size in destination is not equal to image size in source, "
       "aborting! ROI:WxH  4x4  Im:WxH 3x4"},
      {0, 0, 4, 4, 4, ImageBase::ST_unsignedchar, ImageBase::CM_RGB,
       "ImageBase::Paste2ROI():  ColorModels do not match, aborting!"},
      // ROIs may be set beyond the image; pasting there would write outside the buffer.
      {6, 6, 10, 10, 4, ImageBase::ST_unsignedchar, ImageBase::CM_Grey,
       "ImageBase::Paste2ROI():  ROI does not lie inside the image, aborting!"},
      {0, 0, 4, 4, 4, ImageBase::ST_float, ImageBase::CM_Grey,
       "ImageBase::Paste2ROI():  pixel sizes do not match, aborting!"},
  };
  for (const Case& c : cases) {
    ImageBase target(8, 8, 1, ImageBase::ST_unsignedchar);
    std::memset(target.GetImageData(), 0, target.GetSizeInBytes());
    target.SetROICorners(c.ulx, c.uly, c.lrx, c.lry);
    ImageBase patch(c.patchWidth, 4, 1, c.patchType);
    std::memset(patch.GetImageData(), 1, patch.GetSizeInBytes());
    patch.SetColorModel(c.patchModel);
    testing::internal::CaptureStdout();
    EXPECT_EQ(target.Paste2ROI(patch), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  ErrorText("TARV::ImageBase::Paste2ROI", c.message)),
              std::string::npos)
        << c.message;
    // After any refused paste the whole target must still be zero; the first changed byte stops
    // the case.
    for (std::size_t i = 0; i < target.GetSizeInBytes(); ++i)
      ASSERT_EQ(target.GetImageData()[i], 0);
  }
}

// The 2 x 1 image has two channels, so value index 3 is pixel 1, channel 1. Its bytes come from
// the low end of bits, as many as the storage type's depth.
TEST(ImageBase, PrintsPixelValuesAsNumbers) {
  struct Case {
    ImageBase::StorageType type;
    std::uint64_t bits;  // the value's bytes, little end first
    const char* printed;
  };
  const Case cases[] = {
      {ImageBase::ST_unsignedchar, 0xff, "255"}, {ImageBase::ST_char, 0xff, "-1"},
      {ImageBase::ST_int, 0xfffffffe, "-2"},     {ImageBase::ST_float, 0x3fc00000, "1.5"},
      {ImageBase::ST_shortint, 0x0001, "?"},
  };
  for (const Case& c : cases) {
    ImageBase image(2, 1, 2, c.type);
    std::memset(image.GetImageData(), 0, image.GetSizeInBytes());
    std::memcpy(image.GetImageData() + 3 * image.GetDepth(), &c.bits, image.GetDepth());
    std::ostringstream os;
    testing::internal::CaptureStdout();
    ImageBase::PrintPixelValue(image, 1, 0, 1, os);
    const std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(os.str(), c.printed);
    // A short int value is not printable. The stream gets "?", and the unknown type is reported.
    if (c.type == ImageBase::ST_shortint) {
      EXPECT_NE(report.find(ErrorText("TARV::ImageBase::PrintPixelValue",
                                      "unknown StorageType ST_shortintdetected")),
                std::string::npos);
    }
  }
}

// The enum stream operators name each known value and print a fallback for the rest. CM values 30
// and -2, and every storage value from 8 on, take the unknown text.
TEST(ImageBase, PrintsTypeNames) {
  struct Case {
    int value;
    const char* colorModel;
    const char* storageType;
  };
  const Case cases[] = {
      {-1, "CM_invalid", "ST_invalid"},
      {0, "CM_Grey", "ST_unsignedchar"},
      {3, "CM_YUYV422", "ST_shortint"},
      {7, "CM_YUV411", "ST_double"},
      {8, "CM_HSV", "unknown StorageType"},
      {9, "CM_HSI is obsolete use HSL", "unknown StorageType"},
      {29, "CM_Depth", "unknown StorageType"},
      {30, "unknown ColorModel", "unknown StorageType"},
      {31, "CM_DOES_NOT_EXIST (end of list marker)", "unknown StorageType"},
      {-2, "unknown ColorModel", "unknown StorageType"},
  };
  for (const Case& c : cases) {
    std::ostringstream cm, st;
    cm << static_cast<ImageBase::ColorModel>(c.value);
    st << static_cast<ImageBase::StorageType>(c.value);
    EXPECT_EQ(cm.str(), c.colorModel);
    EXPECT_EQ(st.str(), c.storageType);
  }
  testing::internal::CaptureStdout();
  // GetSizeByte answers 0 for an unknown storage type and reports it.
  EXPECT_EQ(ImageBase::GetSizeByte(static_cast<ImageBase::StorageType>(9)), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(ErrorText(
                "TARV::ImageBase::GetSizeByte", "unsupported StorageType:unknown StorageType")),
            std::string::npos);
}

// The header lists every field in a fixed order. The row step is 2 * 3 * 4 = 24 bytes, the default
// ROI covers 2 x 1, and the two buffer pointers print as integers.
TEST(ImageBase, PrintHeaderListsEveryField) {
  ImageBase image(2, 1, 3, ImageBase::ST_float);
  image.SetColorModel(ImageBase::CM_BGR);
  std::ostringstream os;
  image.PrintHeader(os);
  std::ostringstream expected;
  expected << "\nVersion_ : \t\t320"
           << "\nStorageType_ : \t\tImageBase::ST_float"
           << "\nColorModel_ : \t\tImageBase::CM_BGR (2)"
           << "\nWidth_: \t\t2\nHeight_: \t\t1\nnChannelCount_: \t3\nWidthStep_: \t\t24"
           << "\nDepth_: \t\t4\nBitDepth_: \t\t32\nPixelCount_: \t\t2"
           << "\nInterleavedDataOrder_: \t1"
           << "\nROI: \tROI (2x1) type: ROI_Corners : (0, 0)  <-->  (2, 1)"
           << "\nUUID: \t\t\t00000000-0000-0000-0000-000000000000 (invalid)"
           << "\nImageData_ ptr:       \t\t"
           << reinterpret_cast<std::uintptr_t>(image.GetImageData())
           << "\nImageDataArray_ ptr: :\t\t"
           << reinterpret_cast<std::uintptr_t>(image.GetImageDataArray()) << "\n";
  EXPECT_EQ(os.str(), expected.str());
}

}  // namespace
}  // namespace TARV
