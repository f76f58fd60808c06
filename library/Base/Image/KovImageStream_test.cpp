/*
 * Tests the native KOV image stream operators byte by byte. Images are written with operator<< to
 * check the exact header layout, then read back with operator>> to compare every field. Hand-built
 * headers of older versions, and spoilt or cut files, check what the reader refuses and what it
 * leaves untouched. Bytes builds little-endian files field by field. Read resets a shared
 * istringstream and captures the reports printed to standard output, so each test can assert on
 * both the stream state and the message text. The PipeStream test takes the same path through a
 * stream other than a string stream.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageFileTestSupport.h"

namespace TARV {
namespace {

using testsupport::Bytes;
using testsupport::PipeStream;

// The identifier the writer stores for an image that never had one set, as the first test expects;
// 36 characters like every stored identifier.
const std::string kNilID = "00000000-0000-0000-0000-000000000000";
// A well-formed 36-character identifier, distinct from kNilID, used to tell whether the reader
// took the stored identifier or kept the previous one.
const std::string kSomeID = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// A version 320 corners ROI block.
std::string CornersBlock(unsigned w, unsigned h, unsigned ulx, unsigned uly, unsigned lrx,
                         unsigned lry) {
  // The block is 39 bytes: 7 for the text, 4 for the version 200 and seven 32-bit fields, the
  // third always 0 here. Passing another image's size makes the reader report a bad ROI.
  return Bytes()
      .Text("KOV-ROI")
      .I32(200)
      .U32(w)
      .U32(h)
      .U32(0)
      .U32(ulx)
      .U32(uly)
      .U32(lrx)
      .U32(lry)
      .str();
}

// The operator writes raw bytes, so the string holds the file exactly as the reader will see it.
std::string Write(const ImageBase& image) {
  std::ostringstream os(std::ios::binary);
  os << image;
  return os.str();
}

// Reads `bytes` into `image`; returns the captured standard output.
std::string Read(const std::string& bytes, ImageBase& image, std::istringstream& is) {
  // The same stream is reused after failed reads, so its fail and eof bits must be cleared before
  // the new data, or operator>> would stop at once.
  is.clear();
  is.str(bytes);
  // KOV_ERR reports reach standard output, so the capture wraps only the read to collect the
  // reports it caused.
  testing::internal::CaptureStdout();
  is >> image;
  return testing::internal::GetCapturedStdout();
}

TEST(KovImageStream, TinyGreyImageHasTheDocumentedBytes) {
  ImageBase image(2, 1, 1, ImageBase::ST_unsignedchar);
  image.GetImageData()[0] = 7;
  image.GetImageData()[1] = 9;
  const std::string expected = Bytes()
                                   .Text("KOV")
                                   .I32(ImageBase::ST_unsignedchar)
                                   .I32(320)
                                   .U32(1)  // channels
                                   .U32(2)  // width
                                   .U32(1)  // height
                                   .I32(ImageBase::CM_Grey)
                                   .U32(8)  // bits per value
                                   .I32(8)  // BitDepth_
                                   .U8(1)   // interleaved
                                   .U32(2)  // pixel count
                                   .I32(2)  // width step
                                   .Text(kNilID)
                                   .Text(CornersBlock(2, 1, 0, 0, 2, 1))
                                   .U8(7)
                                   .U8(9)
                                   .str();
  // Trace: 3 magic bytes and eight 32-bit fields end at 35, the interleaved byte at 36, pixel
  // count and step at 44, the identifier at 80, the ROI block at 119, and two pixel bytes give
  // 121.
  ASSERT_EQ(expected.size(), 121u);
  EXPECT_EQ(Write(image), expected);

  // As float values: 32 bits per value and eight pixel bytes.
  ImageBase floats(2, 1, 1, ImageBase::ST_float);
  const float values[2] = {7.f, 9.f};
  floats.CopyIn(values);
  const std::string stored = Write(floats);
  // Six bytes more than the byte image: two floats take 8 pixel bytes instead of 2, and the header
  // length does not depend on the storage type.
  ASSERT_EQ(stored.size(), 127u);
  std::uint32_t bits;
  // Offset 27 is the bits-per-value field, after the magic and six 32-bit fields (storage type,
  // version, channels, width, height, colour model).
  std::memcpy(&bits, stored.data() + 27, 4);
  EXPECT_EQ(bits, 32u);
  // The pixels start at 119 as for the byte image and are compared with the floats as they lie in
  // memory, which is what the reader's little-endian static_assert relies on.
  EXPECT_EQ(std::memcmp(stored.data() + 119, values, 8), 0);
}

TEST(KovImageStream, RoundTripKeepsHeaderIdentifierROIAndPixels) {
  struct Case {
    unsigned width, height, channels;
    ImageBase::StorageType type;
    bool interleaved;
    ImageBase::ColorModel model;
  };
  // The cases vary every stored field, with 1-, 2-, 4- and 8-byte values, 1 to 4 channels and one
  // planar image, so a field read from the wrong offset or a wrongly recomputed step fails at
  // least one of them.
  const Case cases[] = {
      {2, 1, 1, ImageBase::ST_unsignedchar, true, ImageBase::CM_Grey},
      {5, 3, 3, ImageBase::ST_float, false, ImageBase::CM_RGB},  // planes in file order
      {4, 4, 2, ImageBase::ST_unsignedshortint, true, ImageBase::CM_Bayer_GreyA},
      {3, 2, 4, ImageBase::ST_double, true, ImageBase::CM_BGRA},
  };
  for (const Case& c : cases) {
    ImageBase image(c.width, c.height, c.channels, c.type, c.interleaved);
    image.SetColorModel(c.model);
    image.SetBitDepth(12);
    image.SetUUID(UUID(kSomeID));
    image.SetROICorners(1, 0, 2, 1);
    // i * 7 is truncated to one byte per element, giving a pattern that differs between
    // neighbouring bytes of a multi-byte value.
    for (std::size_t i = 0; i < image.GetSizeInBytes(); ++i) image.GetImageData()[i] = i * 7;

    // Starting from a 9x9 int image checks that the read replaces size, type and buffer rather
    // than keeping any of them.
    ImageBase back(9, 9, 1, ImageBase::ST_int);  // a previous buffer is released
    std::istringstream is(std::ios::binary);
    // An empty capture means the reader made no report, such as one about the ROI or the
    // identifier.
    EXPECT_EQ(Read(Write(image), back, is), "");
    ASSERT_TRUE(is.good());
    // End of data right after the pixels: the reader consumes exactly the bytes the writer
    // produced.
    EXPECT_EQ(is.peek(), std::char_traits<char>::eof());
    EXPECT_EQ(back.GetWidth(), c.width);
    EXPECT_EQ(back.GetHeight(), c.height);
    EXPECT_EQ(back.GetChannelCount(), c.channels);
    EXPECT_EQ(back.GetStorageType(), c.type);
    EXPECT_EQ(back.IsInterleaved(), c.interleaved);
    EXPECT_EQ(back.GetWidthStep(), image.GetWidthStep());
    EXPECT_EQ(back.GetColorModel(), c.model);
    EXPECT_EQ(back.GetBitDepth(), 12);
    EXPECT_EQ(back.GetUUID().GetString(), kSomeID);
    EXPECT_TRUE(back.GetUUID().IsValid());
    unsigned ulx, uly, lrx, lry;
    back.GetROICorners(ulx, uly, lrx, lry);
    EXPECT_EQ(ulx, 1u);
    EXPECT_EQ(lrx, 2u);
    EXPECT_EQ(lry, 1u);
    ASSERT_EQ(back.GetSizeInBytes(), image.GetSizeInBytes());
    EXPECT_EQ(std::memcmp(back.GetImageData(), image.GetImageData(), image.GetSizeInBytes()), 0);
  }
}

TEST(KovImageStream, WrongMagicAndUnknownVersionAreRefused) {
  ImageBase image(2, 2, 1, ImageBase::ST_unsignedchar);
  std::istringstream is(std::ios::binary);
  // The 200 zero bytes would be enough for a header, but only the magic is checked. The image
  // keeps its 2x2 buffer because the reader fails before touching it.
  std::string out = Read("KOW" + std::string(200, '\0'), image, is);
  EXPECT_NE(out.find("TARV::operator >>\n  no identifier in image, maybe old version or no KOV "
                     "image\ntry Vastren in Image/test\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(is.fail());
  EXPECT_FALSE(image.IsEmpty());  // unchanged

  // An unknown version is handled differently: the reader releases the image before failing, so it
  // ends empty even though nothing else was read.
  out = Read(Bytes().Text("KOV").I32(0).I32(330).Zeros(200).str(), image, is);
  EXPECT_NE(out.find("TARV::operator >>\n  operator>> invalid or unsupported version number "
                     "(330)\ntry Vastren in Image/test\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(is.fail());
  EXPECT_TRUE(image.IsEmpty());
}

// An older file of a 3 x 2 grey image with the stored corners (1, 0)-(3, 2).
std::string OldFile(int version, unsigned roiFlag, const std::string& id = kSomeID,
                    unsigned lrx = 3) {
  // Layout per version, traced against ReadFields: BitDepth only in 313, corners (1, 0, lrx, 2) in
  // all, the apply flag only up to 311, 24 skipped identifier bytes in 310, a 36-character
  // identifier from 311 on and none in 300. The six pixel bytes match 3 x 2 x 1 byte.
  Bytes b;
  b.Text("KOV").I32(ImageBase::ST_unsignedchar).I32(version).U32(1).U32(3).U32(2);
  b.I32(ImageBase::CM_Bayer_RGGB).U32(8);
  if (version == 313) b.I32(10);
  // Interleaved byte, pixel count 6 and row step 3; the step must equal width 3 times one 1-byte
  // channel, or the geometry check refuses the file.
  b.U8(1).U32(6).I32(3).U32(1).U32(0).U32(lrx).U32(2);
  if (version <= 311) b.U8(roiFlag);
  if (version == 310) b.Text(std::string(24, 'x'));
  if (version >= 311) b.Text(id);
  return b.Text("abcdef").str();
}

TEST(KovImageStream, ReadsOlderVersionsWithTheirROIRules) {
  struct Case {
    int version;
    unsigned roiFlag;
    bool cornersApplied;
    int bitDepth;
    bool idRead;
  };
  // Versions 300 to 311 apply the corners only when the flag is nonzero, while 312 and 313 store
  // no flag and always apply them. The bit depth is 10 only where 313 stores it; the other
  // versions store none and the test expects 8.
  const Case cases[] = {
      {300, 0, false, 8, false}, {300, 1, true, 8, false}, {310, 1, true, 8, false},
      {311, 0, false, 8, true},  {311, 1, true, 8, true},  {312, 0, true, 8, true},
      {313, 0, true, 10, true},
  };
  const std::string previousID = "11111111-2222-3333-4444-555555555555";
  for (const Case& c : cases) {
    ImageBase image;
    image.SetUUID(UUID(previousID));
    std::istringstream is(std::ios::binary);
    const std::string out = Read(OldFile(c.version, c.roiFlag), image, is);
    ASSERT_TRUE(is.good()) << c.version;
    EXPECT_EQ(image.GetColorModel(), ImageBase::CM_Bayer_RGGB);
    EXPECT_EQ(image.GetBitDepth(), c.bitDepth) << c.version;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetImageData()), 6), "abcdef");
    unsigned ulx, uly, lrx, lry;
    image.GetROICorners(ulx, uly, lrx, lry);
    // Applied corners give ulx 1 from the file. When they are not applied, the ROI stays unset and
    // starts at 0. In both cases lrx and lry equal the image size.
    EXPECT_EQ(ulx, c.cornersApplied ? 1u : 0u) << c.version << " flag " << c.roiFlag;
    EXPECT_EQ(lrx, 3u);
    EXPECT_EQ(lry, 2u);
    // Version 300 stores no identifier and the reader skips the one in 310, so both keep the
    // identifier that was set before the read.
    EXPECT_EQ(image.GetUUID().GetString(), c.idRead ? kSomeID : previousID) << c.version;
    EXPECT_EQ(out.find("Cannot read image id in KOV version 310.") != std::string::npos,
              c.version == 310)
        << out;
  }
}

TEST(KovImageStream, RefusesGeometryThatDoesNotDescribeTheBuffer) {
  // Header fields of version 320 up to the identifier, with one field spoilt per case.
  struct Case {
    const char* what;
    std::int32_t type;
    std::uint32_t channels, width, height, bits;
    std::int32_t step;
    unsigned interleaved;
    std::size_t pixelBytes;
    const char* message;
  };
  // Each case breaks one rule and keeps the rest consistent. Step: 3 interleaved 1-byte channels
  // of width 4 need 4 * 3 = 12. Planar step: planar float rows hold one channel, 4 * 4 = 16, not
  // the interleaved 48. Bits: 16 bits for a 1-byte type. Storage type 9 lies outside the known
  // range.
  const Case cases[] = {
      {"step", ImageBase::ST_unsignedchar, 3, 4, 2, 8, 4, 1, 24, "row step 4 instead of 12"},
      {"planar step", ImageBase::ST_float, 3, 4, 2, 32, 48, 0, 96, "row step 48 instead of 16"},
      {"bits", ImageBase::ST_unsignedchar, 1, 4, 2, 16, 4, 1, 8, "16 bits per value"},
      {"storage type", 9, 1, 4, 2, 8, 4, 1, 8, "unknown storage type 9"},
      {"overflow", ImageBase::ST_double, 0x10000, 0x10000, 0x10000, 64, 0, 1, 0, "too large"},
      {"more than the data", ImageBase::ST_unsignedchar, 1, 40000, 40000, 8, 40000, 1, 10,
       "end before 1600000000 pixel bytes"},
  };
  // Overflow: 65536 cubed values of 8 bytes are refused as too large before the step is checked,
  // so its 0 is never reported. The pixel count field wraps to 0 in 32 bits, and the reader does
  // not check it. More than the data: 40000 x 40000 one-byte values need 1600000000 bytes, and
  // only 10 follow.
  for (const Case& c : cases) {
    const std::string bytes = Bytes()
                                  .Text("KOV")
                                  .I32(c.type)
                                  .I32(320)
                                  .U32(c.channels)
                                  .U32(c.width)
                                  .U32(c.height)
                                  .I32(ImageBase::CM_Grey)
                                  .U32(c.bits)
                                  .I32(8)
                                  .U8(c.interleaved)
                                  .U32(c.width * c.height)
                                  .I32(c.step)
                                  .Text(kNilID)
                                  .Text(CornersBlock(c.width, c.height, 0, 0, c.width, c.height))
                                  .Zeros(c.pixelBytes)
                                  .str();
    ImageBase image;
    std::istringstream is(std::ios::binary);
    const std::string out = Read(bytes, image, is);
    EXPECT_TRUE(is.fail()) << c.what;
    // Every case fails before the image is allocated, so the default image stays empty.
    EXPECT_TRUE(image.IsEmpty()) << c.what;
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }
}

TEST(KovImageStream, OldCornersOutsideTheImageAreNotApplied) {
  ImageBase image;
  std::istringstream is(std::ios::binary);
  // lrx 4 exceeds width 3, so CornersInside rejects corners that version 312 would otherwise apply
  // without a flag.
  const std::string out = Read(OldFile(312, 0, kSomeID, 4), image, is);  // LRx 4 > width 3
  EXPECT_TRUE(is.good());
  EXPECT_NE(out.find("outside the image ignored"), std::string::npos) << out;
  unsigned ulx, uly, lrx, lry;
  image.GetROICorners(ulx, uly, lrx, lry);
  // The ignored corners leave the ROI unset over the whole 3 x 2 image.
  EXPECT_EQ(ulx, 0u);
  EXPECT_EQ(lrx, 3u);
}

TEST(KovImageStream, ShortFileFailsAndBadROIOrIdentifierOnlyReport) {
  ImageBase image(3, 2, 1, ImageBase::ST_unsignedchar);
  std::string bytes = Write(image);
  ImageBase back;
  std::istringstream is(std::ios::binary);
  // Dropping only the last pixel byte is enough to fail the read.
  Read(bytes.substr(0, bytes.size() - 1), back, is);
  EXPECT_TRUE(is.fail());

  // A ROI block for another image size and an identifier that is no identifier.
  std::string spoilt = bytes;
  // Offsets from the layout: the identifier is at 44..79, the 39-byte ROI block at 80..118, and
  // the pixels follow from 119.
  spoilt.replace(44, 36, std::string(36, 'z'));
  spoilt.replace(80, 39, CornersBlock(5, 5, 0, 0, 5, 5));
  const std::string out = Read(spoilt, back, is);
  // Both problems only produce reports: the stream stays good and the pixels are read.
  EXPECT_TRUE(is.good());
  EXPECT_NE(out.find("TARV::operator >>\n  error rteading roi\n"), std::string::npos) << out;
  EXPECT_NE(out.find("UUID could not be read!"), std::string::npos) << out;
  EXPECT_FALSE(back.GetUUID().IsValid());
  unsigned ulx, uly, lrx, lry;
  back.GetROICorners(ulx, uly, lrx, lry);
  // The ROI block for 5 x 5 is refused against the 3 x 2 size, so the ROI stays unset and covers
  // the whole image.
  EXPECT_EQ(lrx, 3u);
  EXPECT_EQ(lry, 2u);
}

TEST(KovImageStream, CutFilesLeaveTheImageAsItWas) {
  ImageBase source(3, 2, 2, ImageBase::ST_float);
  for (std::size_t i = 0; i < source.GetSizeInBytes(); ++i) source.GetImageData()[i] = i;
  source.SetUUID(UUID(kSomeID));
  const std::string bytes = Write(source);
  const std::string previousID = "11111111-2222-3333-4444-555555555555";
  // Each cut, from a complete magic to one byte short of the end, falls inside the header,
  // identifier, ROI block or pixels. Every one must fail and leave the 1x1 image, its pixel and
  // its identifier as they were, because the reader builds a separate image and copies the
  // identifier last.
  for (std::size_t cut = 3; cut < bytes.size(); ++cut) {
    ImageBase image(1, 1, 1, ImageBase::ST_unsignedchar);
    image.GetImageData()[0] = 42;
    image.SetUUID(UUID(previousID));
    std::istringstream is(std::ios::binary);
    Read(bytes.substr(0, cut), image, is);
    EXPECT_TRUE(is.fail()) << cut;
    EXPECT_EQ(image.GetStorageType(), ImageBase::ST_unsignedchar) << cut;
    EXPECT_EQ(image.GetWidth(), 1u) << cut;
    EXPECT_EQ(image.GetImageData()[0], 42) << cut;
    EXPECT_EQ(image.GetUUID().GetString(), previousID) << cut;
  }
}

TEST(KovImageStream, StreamsWithoutLengthAreReadAsFarAsTheyGo) {
  ImageBase source(3, 2, 1, ImageBase::ST_unsignedchar);
  for (std::size_t i = 0; i < source.GetSizeInBytes(); ++i) source.GetImageData()[i] = 'a' + i;
  const std::string bytes = Write(source);
  {
    // The trailing text checks that the reader takes exactly the pixel bytes it computed and no
    // more.
    PipeStream pipe(bytes + "tail");
    ImageBase image;
    pipe >> image;
    ASSERT_TRUE(pipe.good());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.GetImageData()), 6), "abcdef");
    EXPECT_EQ(pipe.get(), 't');  // nothing read beyond the pixels
  }
  // A header that announces 1.6 GB followed by a few bytes.
  const std::string huge = Bytes()
                               .Text("KOV")
                               .I32(ImageBase::ST_unsignedchar)
                               .I32(320)
                               .U32(1)
                               .U32(40000)
                               .U32(40000)
                               .I32(ImageBase::CM_Grey)
                               .U32(8)
                               .I32(8)
                               .U8(1)
                               .U32(40000u * 40000u)
                               .I32(40000)
                               .Text(kNilID)
                               .Text(CornersBlock(40000, 40000, 0, 0, 40000, 40000))
                               .Zeros(100)
                               .str();
  // The geometry is consistent, so only the missing data stops the read, and the target keeps its
  // 1x1 geometry.
  PipeStream pipe(huge);
  ImageBase image(1, 1, 1, ImageBase::ST_unsignedchar);
  testing::internal::CaptureStdout();
  pipe >> image;
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(pipe.fail());
  EXPECT_NE(out.find("KOV image data end before 1600000000 pixel bytes"), std::string::npos) << out;
  EXPECT_EQ(image.GetWidth(), 1u);
}

}  // namespace
}  // namespace TARV
