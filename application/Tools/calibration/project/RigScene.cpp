/*
 * Builds a 3D scene of a calibrated rig. Each usable board pose of each camera becomes a drawn
 * camera, lines link the positions of neighbouring cameras for the same shot, and the checkerboard
 * is drawn as a textured quad at the origin. KindView bundles references to the CCD or PMD fields
 * of CalibrationState so that both kinds go through the same helpers. Because it holds references,
 * it must not outlive the state. ViewpointOfImage separately fills a viewpoint for one image's
 * pose and camera model.
 */
#include "Tools/calibration/project/RigScene.h"

#include "Geometry/PMatrix.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersSpherical.h"

namespace KOV {

using TARV::ColorRGBA;
using TARV::KMatrix;
using TARV::Vector3;

namespace {

struct KindView {
  const std::vector<std::vector<TARV::RMatrix>>& rotations;
  const std::vector<std::vector<Vector3>>& translations;
  const std::vector<std::vector<bool>>& valid;
  const std::vector<bool>& spherical;
  const std::vector<TARV::Projection>& cameras;
  const std::vector<std::vector<ImageSize>>& sizes;
};

// A pose is usable when its valid flag is set and a translation exists for it. Camera and image
// indices out of range give false.
bool Usable(const KindView& kind, std::size_t camera, std::size_t image) {
  return camera < kind.valid.size() && image < kind.valid[camera].size() &&
         kind.valid[camera][image] && image < kind.translations[camera].size();
}

void AddCameras(TARV::ThreeDOut& scene, const KindView& kind, bool ccd, const ColorRGBA& colour) {
  const ColorRGBA sphericalColour = {70, 200, 90, 255};
  for (std::size_t k = 0; k < kind.rotations.size(); ++k) {
    // Cameras without a projection model are skipped. The first model of a camera is used for all
    // its images.
    if (k >= kind.cameras.size() || kind.cameras[k].GetNumCameras() == 0) continue;
    TARV::ProjectionParametersBase* model = kind.cameras[k].GetParameters(0);
    const bool spherical = k < kind.spherical.size() && kind.spherical[k];
    for (std::size_t i = 0; i < kind.rotations[k].size(); ++i) {
      if (!Usable(kind, k, i)) continue;
      // A missing size falls back to 0 × 0.
      const ImageSize size = i < kind.sizes[k].size() ? kind.sizes[k][i] : ImageSize(0, 0);
      KMatrix K;
      // Spherical models are drawn with GetIdealK at a fixed half angle. For a spherical CCD
      // camera, the principal point moves to the image centre and the focal terms are scaled by
      // four, so a 640 × 480 image gets (320, 240).
      if (spherical) {
        double halfAngle = 1.4;
        K = model->GetIdealK(0, halfAngle);
        if (ccd) {
          K[0][2] = size.first * 0.5;
          K[1][2] = size.second * 0.5;
          K[0][0] *= 4.0;
          K[1][1] *= 4.0;
        }
      } else if (auto* perspective = dynamic_cast<TARV::ProjectionParametersPerspective*>(model)) {
        K = perspective->GetK();
      }
      TARV::PMatrix P;
      P.Compose(K, kind.rotations[k][i], kind.translations[k][i]);
      // Spherical CCD cameras get their own colour instead of the kind's colour.
      scene.AddPMatrix(P, size.first, size.second, spherical && ccd ? sphericalColour : colour, 1.0,
                       "");
    }
  }
}

void AddLinks(TARV::ThreeDOut& scene, const KindView& a, std::size_t cameraA, const KindView& b,
              std::size_t cameraB, const ColorRGBA& colour) {
  if (cameraA >= a.translations.size() || cameraB >= b.translations.size()) return;
  // Only shots present in both cameras are linked, and each needs a usable pose on both sides.
  const std::size_t shots =
      std::min(a.translations[cameraA].size(), b.translations[cameraB].size());
  for (std::size_t i = 0; i < shots; ++i) {
    if (Usable(a, cameraA, i) && Usable(b, cameraB, i)) {
      scene.AddLine(a.translations[cameraA][i], b.translations[cameraB][i], colour);
    }
  }
}

}  // namespace

void BuildRigScene(TARV::ThreeDOut& scene, const CalibrationState& state, bool clear,
                   const ColorRGBA& ccdColour, const ColorRGBA& pmdColour) {
  if (clear) scene.Clear();
  const KindView ccd{state.ccdBoardRotations, state.ccdBoardTranslations, state.ccdCornersValid,
                     state.ccdSpherical,      state.ccdCameras,           state.ccdImageSizes};
  const KindView pmd{state.pmdBoardRotations, state.pmdBoardTranslations, state.pmdCornersValid,
                     state.pmdSpherical,      state.pmdCameras,           state.pmdImageSizes};
  AddCameras(scene, ccd, true, ccdColour);
  AddCameras(scene, pmd, false, pmdColour);

  const std::size_t ccdCount = state.ccdBoardRotations.size();
  const std::size_t pmdCount = state.pmdBoardRotations.size();
  // CCD cameras are chained k to k+1 in red, the last CCD camera links to PMD camera 0 in blue,
  // and PMD cameras are chained in green.
  for (std::size_t k = 0; k + 1 < ccdCount; ++k)
    AddLinks(scene, ccd, k, ccd, k + 1, {255, 0, 0, 255});
  if (ccdCount > 0 && pmdCount > 0) AddLinks(scene, ccd, ccdCount - 1, pmd, 0, {0, 0, 255, 255});
  for (std::size_t k = 0; k + 1 < pmdCount; ++k)
    AddLinks(scene, pmd, k, pmd, k + 1, {0, 255, 0, 255});

  // The board spans from the first to the last corner, for example (9 − 1) × 25 = 200 for nine
  // corners 25 apart, and lies in the z = 0 plane.
  const double width = (state.cornersX - 1) * state.squareSize;
  const double height = (state.cornersY - 1) * state.squareSize;
  const TARV::Image<unsigned char>& texture = state.checkerboardTexture;
  scene.AddImage(Vector3(0, 0, 0), Vector3(width, 0, 0), Vector3(0, height, 0),
                 Vector3(width, height, 0), texture.GetWidth(), texture.GetHeight(),
                 texture.GetImageData(), 3, "", false);
}

bool ViewpointOfImage(const CalibrationState& state, const ImageRef& ref,
                      ImageViewpoint& viewpoint) {
  const bool ccd = ref.kind == CameraKind::CCD;
  const auto& rotations = ccd ? state.ccdBoardRotations : state.pmdBoardRotations;
  const auto& translations = ccd ? state.ccdBoardTranslations : state.pmdBoardTranslations;
  const auto& cameras = ccd ? state.ccdCameras : state.pmdCameras;
  // Refuses indices outside the rotations or cameras, and cameras without a model.
  if (ref.camera >= rotations.size() || ref.image >= rotations[ref.camera].size() ||
      ref.camera >= cameras.size() || cameras[ref.camera].GetNumCameras() == 0) {
    return false;
  }
  viewpoint.R = rotations[ref.camera][ref.image];
  viewpoint.C = translations[ref.camera][ref.image];
  viewpoint.camera = cameras[ref.camera];
  TARV::ProjectionParametersBase* model = viewpoint.camera.GetParameters(0);
  // A perspective model of the viewpoint's camera gets zero distortion and the board pose as its R
  // and C. Spherical and other models are only labelled.
  if (auto* perspective = dynamic_cast<TARV::ProjectionParametersPerspective*>(model)) {
    perspective->SetDistortionDefault(0, 0, 0, 0);
    perspective->SetR(viewpoint.R);
    perspective->SetC(viewpoint.C);
    viewpoint.lens = ImageViewpoint::Lens::kPerspective;
  } else if (dynamic_cast<TARV::ProjectionParametersSpherical*>(model) != nullptr) {
    viewpoint.lens = ImageViewpoint::Lens::kSpherical;
  } else {
    viewpoint.lens = ImageViewpoint::Lens::kOther;
  }
  return true;
}

}  // namespace KOV
