// The renderer dispatch, the corner reprojection and the display and debug images.

#include <algorithm>
#include <cmath>

#include "Base/Common/FileHandling.h"
#include "Base/Image/ImageConvert.h"
#include "Base/Image/ImageIO.h"
#include "Base/ImageUtils/ImageDrawIpl.h"
#include "Tools/calibration/approximation/RigApproximation.h"
#include "Tools/calibration/engine/DepthCalibration.h"
#include "Tools/calibration/engine/ParallelTasks.h"

using namespace TARV;

namespace KOV {

// Renders the board as the image sees it into rendered and mask, and returns -1 for an image index
// out of range. OpenGL is tried first unless software rendering is set. Its result stands when it
// succeeds or when an off-screen buffer was ready, so only a failure without that buffer falls
// through to software. Depth images go to the depth renderer, which alone takes applyDepthModel,
// and every other image goes to the intensity renderer.
int DepthCalibration::Render_(unsigned image, Image<float>& rendered, Image<unsigned char>& mask,
                              bool applyDepthModel, bool allValid, bool noOutput) {
  if (image >= imageFiles.size()) return -1;
  if (!softwareRendering) {
    const int result = RenderOpenGL_(image, rendered, mask, imageIsDepth[image], applyDepthModel,
                                     allValid, noOutput);
    // Without an off-screen buffer the board is rendered in software.
    if (result == 0 || offscreenReady) return result;
  }
  if (imageIsDepth[image])
    return RenderDepthSW_(image, rendered, mask, applyDepthModel, allValid, noOutput);
  return RenderIntensitySW_(image, rendered, mask, allValid, noOutput);
}

// Builds the debug file name from the image's file. It joins the directory, then the iteration
// count and the debug image counter as five-digit zero-padded numbers with a dash between them,
// then kind, base name and extension. Iteration 3 and counter 7 give 00003-00007 before the kind.
std::string DepthCalibration::DebugImageName_(int image, const std::string& kind) const {
  const std::string& file = imageFiles[image];
  return FileHandling::GetDirectory(file) + FileHandling::LeadingZeroString(iterationCount, 5) +
         "-" + FileHandling::LeadingZeroString(debugImageCounter, 5) + kind +
         FileHandling::GetBaseName(file) + FileHandling::GetExtension(file);
}

// Colour images are reduced to one grey channel by way of an RGB copy. Grey or empty images are
// left as they are.
void DepthCalibration::GreyInPlace_(Image<float>& image) {
  if (image.GetColorModel() == ImageBase::CM_Grey || image.IsEmpty()) return;
  Image<float> rgb;
  ImageConvert::ToRGB(image, rgb);
  ImageConvert::ToGrey(rgb, image);
}

// Loads each measured image once per pair of index and depth flag, and hands every later caller
// the same immutable copy. The load runs while the lock is held, so callers for other images wait
// while one image is read.
std::shared_ptr<const Image<float>> DepthCalibration::MeasuredImage_(unsigned image, bool depth) {
  std::lock_guard<std::mutex> lock(measuredMutex_);
  // operator[] creates an empty entry on first use, and that empty entry marks the image as not
  // loaded yet.
  std::shared_ptr<const Image<float>>& kept = measured_[{image, depth}];
  if (!kept) {
    auto loaded = std::make_shared<Image<float>>();
    LoadFloatImage(imageFiles[image], *loaded, depth);
    GreyInPlace_(*loaded);
    kept = loaded;
  }
  return kept;
}

// Returns the per-pixel rays for a camera and image size. It traces them once and keeps recent
// ones per key in a list ordered from most to least recently used. It returns null when the
// projection has no camera, and TraceBoard_ then traces without rays.
std::shared_ptr<const BoardTrace::PixelRays> DepthCalibration::PixelRays_(unsigned image,
                                                                          const Projection& P,
                                                                          unsigned w, unsigned h) {
  const ProjectionParametersBase* camera = P.GetParameters(0);
  if (camera == nullptr) return nullptr;
  // Images with a projection of their own get a negative key: image 0 gets -1 and image 4 gets -5.
  // They never share a list with an intrinsic block index, and their empty values match any
  // earlier entry of the same size.
  int key = -1 - static_cast<int>(image);
  std::vector<double> values;
  {
    std::lock_guard<std::recursive_mutex> lock(parameterMutex);
    if (!imageHasProjection[image]) {
      key = imageCamera[image];
      // The values this thread renders with: an intrinsic moved for a difference quotient
      // included.
      values = SeenBlock_(KIND_INTRINSICS, key, intrinsics[key]);
    }
  }
  const auto same = [&](const CameraRays& kept) {
    return kept.intrinsics == values && kept.w == w && kept.h == h;
  };
  std::list<CameraRays>* kept = nullptr;
  {
    std::lock_guard<std::mutex> lock(pixelRaysMutex_);
    kept = &pixelRays_[key];
    const auto found = std::find_if(kept->begin(), kept->end(), same);
    if (found != kept->end()) {
      // A hit moves to the front, so the back holds the least recently used entry.
      kept->splice(kept->begin(), *kept, found);
      return found->rays;
    }
  }
  // Traced outside the lock: the renderings of other cameras go on meanwhile.
  auto rays = std::make_shared<const BoardTrace::PixelRays>(BoardTrace::Rays(*camera, w, h));
  std::lock_guard<std::mutex> lock(pixelRaysMutex_);
  // Another thread may have traced the same rays meanwhile. In that case the entry is not added
  // twice, and this thread's rays are still returned.
  if (std::find_if(kept->begin(), kept->end(), same) == kept->end()) {
    kept->push_front({values, w, h, rays});
    // The list holds at most 2 x intrinsicCount + 1 entries, which is 13 for six intrinsics. The
    // oldest entry is dropped from the back.
    if (kept->size() > 2 * static_cast<size_t>(intrinsicCount) + 1) kept->pop_back();
  }
  return rays;
}

void DepthCalibration::TraceBoard_(unsigned image, const Projection& P, unsigned w, unsigned h,
                                   BoardTrace& trace) {
  if (const auto rays = PixelRays_(image, P, w, h))
    trace.Trace(P, squareSize, w, h, *rays);
  else
    trace.Trace(P, squareSize, w, h);
}

void DepthCalibration::SetRenderThreads(unsigned threads) {
  // Zero means one thread per machine thread.
  renderThreads_ = threads == 0 ? MachineThreads() : threads;
}

unsigned DepthCalibration::RenderThreads_() const {
  // Saving debug images forces one thread, so the shared debug image counter in the file names
  // advances one rendering at a time.
  return saveDebugImages ? 1u : renderThreads_;
}

void DepthCalibration::RenderOutput_(unsigned image, const Image<float>& rendered,
                                     const Image<unsigned char>& mask, const std::string& kind) {
  // Composes a rendering, and shows or saves it, only when publishing or saving is on.
  if (!publishDisplayImage && !saveDebugImages) return;
  // The composite needs the measured image of this image's size.
  const std::shared_ptr<const Image<float>> measured = MeasuredImage_(image, imageIsDepth[image]);
  // A measured image of another size, or with more than one channel, gets no composite and no
  // message.
  if (measured->GetWidth() != rendered.GetWidth() ||
      measured->GetHeight() != rendered.GetHeight() || measured->GetChannelCount() != 1)
    return;
  Image<float> composite = *measured;
  float* const* c = composite.GetImageDataArray();
  const float* const* r = rendered.GetImageDataArray();
  const unsigned char* const* m = mask.GetImageDataArray();
  for (unsigned y = 0; y < rendered.GetHeight(); ++y)
    for (unsigned x = 0; x < rendered.GetWidth(); ++x)
      if (m[y][x] != 0) c[y][x] = r[y][x];
  // Values are spread over 0 to 255 before the conversion to bytes.
  composite.ScaleShiftBetween(0.0, 255.0);
  Image<unsigned char> shown;
  if (ImageConvert::ConvertST(composite, shown, ImageBase::ST_unsignedchar) < 0) return;
  if (publishDisplayImage) PublishDisplayImage_(shown);
  // The omega and improvement passes set the counter to -1, and a negative counter turns saving
  // off.
  if (saveDebugImages && debugImageCounter >= 0)
    ImageIO::Save(DebugImageName_(image, kind), shown, FF_auto, false, 80, true, true);
}

// Projects every board corner through the image's projection into out, row by row with x running
// fastest, so entry j x cornersX + i is corner (i, j). With 5 x 4 corners, entry 7 is corner (2,
// 1). Drawing is optional: a failure to load or convert the image still returns 0 with out filled.
int DepthCalibration::ReprojectCorners_(int image, std::vector<HomgPoint2D>& out, bool publish) {
  out.clear();
  Projection P;
  const int result = GetProjection(image, P);
  // A refused projection leaves out empty.
  if (result < 0) return result;
  for (int j = 0; j < cornersY; ++j)
    for (int i = 0; i < cornersX; ++i)
      out.push_back(
          P.Project(HomgPoint3D(i * squareSize, j * squareSize, kBoardPlaneZ, 1.0), 0, false));
  if (!publish && !publishDisplayImage && !saveDebugImages) return 0;

  Image<unsigned char> loaded, drawn;
  if (LoadImage(imageFiles[image], loaded) < 0) return 0;
  if (loaded.GetColorModel() == ImageBase::CM_RGB)
    drawn = loaded;
  else if (ImageConvert::ToRGB(loaded, drawn) < 0)
    return 0;
  static const unsigned char red[] = {255, 0, 0}, green[] = {0, 255, 0};
  // Rounds half up: 2.5 gives 3 and -2.5 gives -2.
  const auto pixel = [](double v) { return static_cast<int>(std::floor(v + 0.5)); };
  for (size_t k = 0; k < out.size(); ++k) {
    HomgPoint2D p = out[k];
    p.Homogenize();
    // Reprojected corners are drawn as small red circles. Measured corners, matched by index, get
    // larger green circles around them.
    DrawCircleIpl(drawn, pixel(p[0]), pixel(p[1]), 3, red, 2, 8, 0);
    // An image with fewer measured corners than reprojections draws only the reprojections past
    // its last measured corner.
    if (k < imageCorners[image].size()) {
      HomgPoint2D m = imageCorners[image][k];
      m.Homogenize();
      DrawCircleIpl(drawn, pixel(m[0]), pixel(m[1]), 6, green, 2, 8, 0);
    }
  }
  if (publish || publishDisplayImage) PublishDisplayImage_(drawn);
  if (saveDebugImages && debugImageCounter >= 0)
    ImageIO::Save(DebugImageName_(image, "-Reprojected-Corners-"), drawn, FF_auto, false, 80, true,
                  true);
  return 0;
}

}  // namespace KOV
