/*
 * Tests both directions of the wrapper: the depth mapping with a byte-exact round trip, and buffer
 * sharing with unpadded rows checked through an OpenCV drawing call. It also covers the
 * colour-field mapping, the refusals with their logged messages, copying padded OpenCV rows, and
 * reading the colour model back from header fields. The message checks capture stdout, so they
 * rely on the KOV macros printing there together with the function name.
 */
#include "Base/Image/WrapTarv2Ipl.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <string>

namespace TARV {
namespace {

// The same bounded read as the library's helper, so four-letter fields without a terminating zero
// compare correctly.
std::string Field(const char (&field)[4]) {
  return std::string(field, strnlen(field, 4));
}

TEST(WrapTarv2Ipl, MapsStorageTypesToOpenCVDepths) {
  struct Case {
    ImageBase::StorageType type;
    int depth;
  };
  const Case cases[] = {
      {ImageBase::ST_unsignedchar, IPL_DEPTH_8U},
      {ImageBase::ST_char, static_cast<int>(IPL_DEPTH_8S)},
      {ImageBase::ST_unsignedshortint, IPL_DEPTH_16U},
      {ImageBase::ST_shortint, static_cast<int>(IPL_DEPTH_16S)},
      {ImageBase::ST_int, static_cast<int>(IPL_DEPTH_32S)},
      {ImageBase::ST_float, IPL_DEPTH_32F},
      {ImageBase::ST_double, IPL_DEPTH_64F},
  };
  for (const Case& c : cases) {
    ImageBase image(5, 3, 1, c.type);
    WrapTarv2Ipl wrap(&image);
    ASSERT_TRUE(wrap.IsBound()) << c.type;
    EXPECT_EQ(wrap.GetIplImage()->depth, c.depth) << c.type;

    // Copying the header's image back gives the same storage type and values.
    for (std::size_t i = 0; i < image.GetSizeInBytes(); ++i) image.GetImageData()[i] = i & 0xff;
    ImageBase back;
    ASSERT_EQ(WrapTarv2Ipl::CreateTarvImageCopy(wrap.GetIplImage(), &back), 0);
    EXPECT_EQ(back.GetStorageType(), c.type);
    EXPECT_EQ(std::memcmp(back.GetImageData(), image.GetImageData(), image.GetSizeInBytes()), 0);
  }
}

TEST(WrapTarv2Ipl, HeaderSharesTheImageBufferWithItsOwnRowStep) {
  // Width 101 x 3 channels: 303-byte rows, which OpenCV itself would pad to 304.
  ImageBase image(101, 7, 3, ImageBase::ST_unsignedchar);
  image.SetColorModel(ImageBase::CM_BGR);
  std::memset(image.GetImageData(), 0, image.GetSizeInBytes());
  WrapTarv2Ipl wrap(&image);
  IplImage* header = wrap.GetIplImage();
  ASSERT_TRUE(wrap.IsBound());
  EXPECT_EQ(header->nChannels, 3);
  EXPECT_EQ(header->depth, IPL_DEPTH_8U);
  EXPECT_EQ(header->width, 101);
  EXPECT_EQ(header->height, 7);
  // 303 rather than OpenCV's own 304 shows that the step was overwritten with the image's unpadded
  // row length.
  EXPECT_EQ(header->widthStep, 303);
  EXPECT_EQ(header->imageSize, 303 * 7);
  EXPECT_EQ(header->imageData, reinterpret_cast<char*>(image.GetImageData()));
  EXPECT_EQ(Field(header->colorModel), "RGB");
  EXPECT_EQ(Field(header->channelSeq), "BGR");

  // Drawing through OpenCV changes the image's own pixels, in its rows.
  cv::Mat view = cv::cvarrToMat(header);
  // The line runs along row 6 across all 101 pixels. Byte 0 of that row is the first channel of
  // pixel 0 (1), byte 302 is the third channel of pixel 100 (3), and row 5 stays 0.
  cv::line(view, cv::Point(0, 6), cv::Point(100, 6), cv::Scalar(1, 2, 3));
  EXPECT_EQ(image.GetImageDataArray()[6][0], 1);
  EXPECT_EQ(image.GetImageDataArray()[6][302], 3);
  EXPECT_EQ(image.GetImageDataArray()[5][302], 0);
}

TEST(WrapTarv2Ipl, FillsColourFieldsByColourModel) {
  struct Case {
    ImageBase::ColorModel model;
    unsigned channels;
    const char* colorModel;
    const char* channelSeq;
  };
  const Case cases[] = {
      {ImageBase::CM_Grey, 1, "GREY", "GREY"},
      {ImageBase::CM_Bayer_RGGB, 1, "GREY", "GREY"},
      {ImageBase::CM_PGR_XB3_F7M3_GBRG, 1, "GREY", "GREY"},
      {ImageBase::CM_RGB, 3, "RGB", "RGB"},
      {ImageBase::CM_BGR, 3, "RGB", "BGR"},
      {ImageBase::CM_RGBA, 4, "RGBA", "RGBA"},
      {ImageBase::CM_BGRA, 4, "RGBA", "BGRA"},
  };
  for (const Case& c : cases) {
    ImageBase image(4, 2, c.channels, ImageBase::ST_unsignedchar);
    image.SetColorModel(c.model);
    IplImage* header = nullptr;
    EXPECT_EQ(WrapTarv2Ipl::CreateIplImageShared(&image, header), 0);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(Field(header->colorModel), c.colorModel) << c.model;
    EXPECT_EQ(Field(header->channelSeq), c.channelSeq) << c.model;
    // The caller owns a header allocated by CreateIplImageShared.
    delete header;
  }
}

TEST(WrapTarv2Ipl, RefusesWhatOpenCVCannotDescribe) {
  struct Case {
    const char* what;
    ImageBase::StorageType type;
    ImageBase::ColorModel model;
    bool interleaved;
    int result;
    const char* message;
  };
  // The expected text includes the function-name prefix that KOV_ERR prints and the colour model
  // printed by its name.
  const Case cases[] = {
      {"unknown colour model", ImageBase::ST_unsignedchar, ImageBase::CM_HSV, true, -2,
       "TARV::WrapTarv2Ipl::CreateIplImageShared\n  unsupported color model for OpenCV "
       "wrapping. ChannelSeq may be wrong. CM_HSV\n"},
      {"unsigned int", ImageBase::ST_unsignedint, ImageBase::CM_RGB, true, -1,
       "OpenCV may not support images of unsigned int values"},
      {"planar", ImageBase::ST_unsignedchar, ImageBase::CM_RGB, false, -1,
       "planar images cannot be wrapped"},
  };
  for (const Case& c : cases) {
    ImageBase image(3, 2, 3, c.type, c.interleaved);
    image.SetColorModel(c.model);
    IplImage* header = nullptr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(WrapTarv2Ipl::CreateIplImageShared(&image, header), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
    // Every refusal here comes after the allocation, so each case must delete its header.
    delete header;
  }

  // The unsigned int image is refused after the warning, with an error naming the type.
  ImageBase image(3, 2, 1, ImageBase::ST_unsignedint);
  testing::internal::CaptureStdout();
  // The constructor logs the warning, the storage type error and its own bind error, and
  // BindResult_ -1 makes IsBound() false.
  WrapTarv2Ipl wrap(&image);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(wrap.IsBound());
  EXPECT_NE(out.find("Warning in "), std::string::npos);
  EXPECT_NE(out.find("ST_unsignedint"), std::string::npos);
  EXPECT_NE(out.find("TARV::WrapTarv2Ipl::WrapTarv2Ipl\n  Error on Bind in constructor. result=-1"),
            std::string::npos);

  IplImage* header = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(WrapTarv2Ipl::CreateIplImageShared(nullptr, header), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("ImageBase ptr p_src is NULL."),
            std::string::npos);
  // A null image returns before allocating, so the header pointer is left untouched.
  EXPECT_EQ(header, nullptr);
}

TEST(WrapTarv2Ipl, CopiesPaddedOpenCVRowsWithoutShear) {
  // cvCreateImage pads the 303-byte rows to 304, which is what makes this case different from the
  // wrapper's own layout.
  IplImage* padded = cvCreateImage(cvSize(101, 4), IPL_DEPTH_8U, 3);
  ASSERT_EQ(padded->widthStep, 304);
  for (int y = 0; y < 4; ++y) {
    // The padding byte of each row is filled too, so a copy that used the wrong stride would shift
    // later rows and fail the memcmp below.
    for (int i = 0; i < 304; ++i)
      padded->imageData[y * 304 + i] = static_cast<char>(y * 50 + i % 50);
  }
  // The target starts with a different size and type to show that it is re-initialised from the
  // source header.
  ImageBase target(2, 2, 1, ImageBase::ST_float);
  ASSERT_EQ(WrapTarv2Ipl::CreateTarvImageCopy(padded, &target), 0);
  EXPECT_EQ(target.GetWidth(), 101u);
  EXPECT_EQ(target.GetHeight(), 4u);
  EXPECT_EQ(target.GetWidthStep(), 303);
  EXPECT_EQ(target.GetStorageType(), ImageBase::ST_unsignedchar);
  EXPECT_EQ(target.GetColorModel(), ImageBase::CM_BGR);
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(std::memcmp(target.GetImageDataArray()[y], padded->imageData + y * 304, 303), 0);
  }
  cvReleaseImage(&padded);
}

TEST(WrapTarv2Ipl, TakesTheColourModelFromTheHeaderFields) {
  struct Case {
    int channels;
    const char* colorModel;
    const char* channelSeq;
    int result;
    ImageBase::ColorModel model;
    const char* message;  // empty: no report
  };
  const Case cases[] = {
      {1, "GRAY", "GRAY", 0, ImageBase::CM_Grey, ""},
      {1, "GREY", "GREY", 0, ImageBase::CM_Grey, ""},
      {3, "RGB", "RGB", 0, ImageBase::CM_RGB, ""},
      {3, "RGB", "BGR", 0, ImageBase::CM_BGR, ""},
      {4, "RGBA", "RGBA", 0, ImageBase::CM_RGBA, ""},
      {4, "RGBA", "BGRA", 0, ImageBase::CM_BGRA, ""},
      {4, "RGB", "BGRA", 0, ImageBase::CM_RGB,
       "unsupported channelSeq for for OpenCV wrapping of RGB color model"},
      {4, "RGBA", "ARGB", 0, ImageBase::CM_RGB,
       "unsupported channelSeq for for OpenCV wrapping of of RGBA color model"},
      {3, "HSV", "HSV", -2, ImageBase::CM_RGB, "unsupported color model for OpenCV wrapping."},
  };
  for (const Case& c : cases) {
    IplImage* source = cvCreateImage(cvSize(3, 2), IPL_DEPTH_8U, c.channels);
    std::memset(source->imageData, 5, static_cast<std::size_t>(source->imageSize));
    std::memcpy(source->colorModel, c.colorModel, 4);
    std::memcpy(source->channelSeq, c.channelSeq, 4);
    ImageBase target;
    testing::internal::CaptureStdout();
    EXPECT_EQ(WrapTarv2Ipl::CreateTarvImageCopy(source, &target), c.result) << c.colorModel;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(target.GetColorModel(), c.model) << c.colorModel << "/" << c.channelSeq;
    EXPECT_EQ(target.GetChannelCount(), static_cast<unsigned>(c.channels));
    // An empty message means that no output is expected and that the pixels, all 5, were copied.
    if (*c.message == '\0') {
      EXPECT_EQ(out, "");
      EXPECT_EQ(target.GetImageData()[0], 5);
    } else {
      EXPECT_NE(out.find(std::string("TARV::WrapTarv2Ipl::CreateTarvImageCopy\n  ") + c.message),
                std::string::npos)
          << out;
    }
    cvReleaseImage(&source);
  }

  // IPL_DEPTH_1U has no storage type. Only a header is created, since the copy is refused before
  // any pixel is read.
  IplImage* bits = cvCreateImageHeader(cvSize(3, 2), IPL_DEPTH_1U, 1);
  ImageBase target(2, 2, 1, ImageBase::ST_unsignedchar);
  testing::internal::CaptureStdout();
  EXPECT_EQ(WrapTarv2Ipl::CreateTarvImageCopy(bits, &target), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "unsupported Ipl Storagetype for Ipl->TARV wrapper."),
            std::string::npos);
  // The target was released before the depth check, so it ends up empty and without a storage
  // type.
  EXPECT_TRUE(target.IsEmpty());
  EXPECT_EQ(target.GetStorageType(), ImageBase::ST_invalid);
  cvReleaseImageHeader(&bits);
}

}  // namespace
}  // namespace TARV
