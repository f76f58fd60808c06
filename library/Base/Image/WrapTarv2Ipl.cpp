/*
 * Builds OpenCV IplImage headers that point straight at an ImageBase's own pixel buffer, and
 * copies IplImage pixels back into an ImageBase. CreateIplImageShared maps the storage type to an
 * IPL depth and refuses planar multi-channel or oversized images. It then initialises the header
 * and overwrites its data pointer, row step and size with the image's own. The wrapper class runs
 * it once in its constructor and keeps the result in BindResult_ for IsBound().
 * CreateTarvImageCopy checks the source header, re-initialises the target to the same size and
 * type, picks a colour model from the header's four-character fields and copies row by row,
 * dropping OpenCV's padding.
 */
#include "Base/Image/WrapTarv2Ipl.h"

#include <climits>
#include <cstring>
#include <string>

#include "Base/Common/Diagnostics.h"

namespace TARV {

namespace {

// Copies exactly four bytes, so text must have at least four readable bytes: "RGB" brings its
// terminating zero into the fourth byte, while "GREY" fills the field with no zero at all.
void SetField(char (&field)[4], const char* text) {
  std::memcpy(field, text, 4);
}

// A four-character header field, shorter when it holds a terminating zero.
std::string Field(const char (&field)[4]) {
  // strnlen stops at 4, so a field of four letters with no zero, such as "GREY", is read without
  // running past the array.
  return std::string(field, strnlen(field, 4));
}

}  // namespace

// Header_ starts null so CreateIplImageShared allocates a fresh header. A failure is only logged,
// so callers must check IsBound() before using the header.
WrapTarv2Ipl::WrapTarv2Ipl(ImageBase* image) : Source_(image), Header_(nullptr), BindResult_(-1) {
  BindResult_ = CreateIplImageShared(Source_, Header_);
  if (BindResult_ != 0) {
    KOV_ERR("Error on Bind in constructor. result=" << BindResult_);
  }
}

WrapTarv2Ipl::~WrapTarv2Ipl() {
  // Only the header is freed; its imageData points into Source_'s buffer. Header_ is still null
  // when the image pointer was null, and deleting null does nothing.
  delete Header_;
}

int WrapTarv2Ipl::CreateIplImageShared(ImageBase* image, IplImage*& header) {
  if (image == nullptr) {
    KOV_ERR("ImageBase ptr p_src is NULL.");
    return -1;
  }
  // A header passed in by the caller is reused and overwritten. From here on, every return leaves
  // an allocated header that the caller must delete, including the -1 returns below.
  if (header == nullptr) header = new IplImage(cvIplImage());

  int depth = 0;
  switch (image->GetStorageType()) {
    case ImageBase::ST_unsignedchar:
      depth = IPL_DEPTH_8U;
      break;
    case ImageBase::ST_char:
      depth = IPL_DEPTH_8S;
      break;
    case ImageBase::ST_unsignedshortint:
      depth = IPL_DEPTH_16U;
      break;
    case ImageBase::ST_shortint:
      depth = IPL_DEPTH_16S;
      break;
    case ImageBase::ST_int:
      depth = IPL_DEPTH_32S;
      break;
    case ImageBase::ST_float:
      depth = IPL_DEPTH_32F;
      break;
    case ImageBase::ST_double:
      depth = IPL_DEPTH_64F;
      break;
    // ST_unsignedint only adds a warning and then falls through to the same error and -1 as any
    // other unmapped type.
    case ImageBase::ST_unsignedint:
      KOV_WARN("OpenCV may not support images of unsigned int values");
      [[fallthrough]];
    default:
      KOV_ERR("storage type " << image->GetStorageType()
                              << " is not supported by the OpenCV wrapper");
      return -1;
  }
  // OpenCV would read a planar buffer as interleaved rows and step outside each row.
  if (!image->IsInterleaved() && image->GetChannelCount() > 1) {
    KOV_ERR("planar images cannot be wrapped for OpenCV");
    return -1;
  }
  // IplImage keeps sizes in int fields, so a width of 3,000,000,000 would wrap to a negative value
  // in the casts below.
  if (image->GetSizeInBytes() > static_cast<std::size_t>(INT_MAX) ||
      image->GetWidth() > static_cast<unsigned>(INT_MAX) ||
      image->GetHeight() > static_cast<unsigned>(INT_MAX)) {
    KOV_ERR("image too large for an OpenCV header");
    return -1;
  }

  // With alignment 4, cvInitImageHeader computes a padded step and size, for example 304 for 101
  // three-byte pixels. Both are overwritten below with the image's unpadded values (303) so OpenCV
  // walks the real rows.
  cvInitImageHeader(
      header, cvSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight())),
      depth, static_cast<int>(image->GetChannelCount()), IPL_ORIGIN_TL, 4);
  // Only the pointer is shared and no pixels are copied, so OpenCV writes land directly in the
  // image.
  header->imageData = reinterpret_cast<char*>(image->GetImageData());
  header->widthStep = image->GetWidthStep();
  header->imageSize = static_cast<int>(image->GetSizeInBytes());

  // The one-channel Bayer mosaics are labelled grey like CM_Grey, since the header has no name for
  // them.
  switch (image->GetColorModel()) {
    case ImageBase::CM_Grey:
    case ImageBase::CM_Bayer_RGGB:
    case ImageBase::CM_Bayer_GBRG:
    case ImageBase::CM_Bayer_GRBG:
    case ImageBase::CM_Bayer_BGGR:
    case ImageBase::CM_PGR_XB3_F7M3_GBRG:
      SetField(header->colorModel, "GREY");
      SetField(header->channelSeq, "GREY");
      break;
    case ImageBase::CM_RGB:
      SetField(header->colorModel, "RGB");
      SetField(header->channelSeq, "RGB");
      break;
    case ImageBase::CM_BGR:
      SetField(header->colorModel, "RGB");
      SetField(header->channelSeq, "BGR");
      break;
    case ImageBase::CM_RGBA:
      SetField(header->colorModel, "RGBA");
      SetField(header->channelSeq, "RGBA");
      break;
    case ImageBase::CM_BGRA:
      SetField(header->colorModel, "RGBA");
      SetField(header->channelSeq, "BGRA");
      break;
    // The header is already fully initialised at this point, which is why IsBound() also accepts
    // -2.
    default:
      KOV_ERR("unsupported color model for OpenCV wrapping. ChannelSeq may be wrong. "
              << image->GetColorModel());
      return -2;
  }
  return 0;
}

int WrapTarv2Ipl::CreateTarvImageCopy(const IplImage* source, ImageBase* target) {
  if (source == nullptr) {
    KOV_ERR("IplImage ptr p_src is NULL.");
    return -1;
  }
  if (target == nullptr) {
    KOV_ERR("ImageBase ptr p_dst is NULL.");
    return -1;
  }
  if (target->IsTyped()) {
    return target->FillThroughUntyped(
        [source](ImageBase& untyped) { return CreateTarvImageCopy(source, &untyped); });
  }
  // The target is released before any check, so an untyped target is left empty even when the
  // depth is refused just below.
  target->Release();

  ImageBase::StorageType storageType;
  // The signed depth codes are unsigned constants with the sign bit set; the field is an int.
  switch (source->depth) {
    case IPL_DEPTH_8U:
      storageType = ImageBase::ST_unsignedchar;
      break;
    case static_cast<int>(IPL_DEPTH_8S):
      storageType = ImageBase::ST_char;
      break;
    case IPL_DEPTH_16U:
      storageType = ImageBase::ST_unsignedshortint;
      break;
    case static_cast<int>(IPL_DEPTH_16S):
      storageType = ImageBase::ST_shortint;
      break;
    case static_cast<int>(IPL_DEPTH_32S):
      storageType = ImageBase::ST_int;
      break;
    case IPL_DEPTH_32F:
      storageType = ImageBase::ST_float;
      break;
    case IPL_DEPTH_64F:
      storageType = ImageBase::ST_double;
      break;
    default:
      KOV_ERR("unsupported Ipl Storagetype for Ipl->TARV wrapper.");
      return -1;
  }

  // The rows are copied by the header's numbers, so they must describe the data.
  const std::size_t rowBytes = static_cast<std::size_t>(source->width) *
                               static_cast<std::size_t>(source->nChannels) *
                               static_cast<std::size_t>(ImageBase::GetSizeByte(storageType));
  // This refuses negative sizes, pixel data that is not interleaved (dataOrder not pixel order), a
  // step shorter than one row, and null pixel data when there is something to copy.
  if (source->width < 0 || source->height < 0 || source->nChannels < 1 ||
      source->dataOrder != IPL_DATA_ORDER_PIXEL || source->widthStep < 0 ||
      static_cast<std::size_t>(source->widthStep) < rowBytes ||
      (source->imageData == nullptr && rowBytes > 0 && source->height > 0)) {
    KOV_ERR("inconsistent IplImage header for Ipl->TARV wrapper.");
    return -1;
  }

  target->Init(static_cast<unsigned>(source->width), static_cast<unsigned>(source->height),
               static_cast<unsigned>(source->nChannels), storageType, true);
  // CM_RGB is the fallback that stays when an RGB or RGBA header has an unknown channelSeq; in
  // that case only an error is logged and 0 is still returned.
  target->SetColorModel(ImageBase::CM_RGB);

  const std::string colorModel = Field(source->colorModel);
  const std::string channelSeq = Field(source->channelSeq);
  if (colorModel == "RGB") {
    if (channelSeq == "RGB") {
      target->SetColorModel(ImageBase::CM_RGB);
    } else if (channelSeq == "BGR") {
      target->SetColorModel(ImageBase::CM_BGR);
    } else {
      KOV_ERR("unsupported channelSeq for for OpenCV wrapping of RGB color model");
    }
  } else if (colorModel == "RGBA") {
    if (channelSeq == "RGBA") {
      target->SetColorModel(ImageBase::CM_RGBA);
    } else if (channelSeq == "BGRA") {
      target->SetColorModel(ImageBase::CM_BGRA);
    } else {
      KOV_ERR("unsupported channelSeq for for OpenCV wrapping of of RGBA color model");
    }
  } else if (colorModel == "GREY" || colorModel == "GRAY") {
    target->SetColorModel(ImageBase::CM_Grey);
  } else {
    // At this point the target has already been allocated by Init but not yet filled.
    KOV_ERR("unsupported color model for OpenCV wrapping.");
    return -2;
  }

  unsigned char* const* rows = target->GetImageDataArray();
  // Each copy reads one row at y * widthStep in the source and writes exactly rowBytes, skipping
  // the padding. Zero height, zero rowBytes or a null row array copy nothing.
  for (int y = 0; y < source->height && rows != nullptr && rowBytes > 0; ++y) {
    std::memcpy(rows[y], source->imageData + static_cast<std::size_t>(y) * source->widthStep,
                rowBytes);
  }
  return 0;
}

}  // namespace TARV
