// Loading a rig from a file whose kind the caller does not name. The kinds are tried in a fixed
// order: projection file, camera or rig parameter file, BBC free-d lens data, and last a plain
// text projection matrix. That matrix holds no image size: it is guessed as about twice the
// principal point, a multiple of 8.

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"
#include "Geometry/PMatrix.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersFactory.h"
#include "Geometry/ProjectionParametersIO.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionText.h"

namespace TARV {

namespace {

// 8 · trunc(⌊c + 2.5⌋ / 4), the image size that centres the principal point c; false when it is
// no image size (the matrix is then no usable camera).
bool GuessImageSize(double principal, unsigned int& size) {
  const double guess = 8.0 * std::trunc(std::floor(principal + 2.0 + 0.5) * 0.25);
  if (!(guess >= 0.0 && guess <= std::numeric_limits<unsigned int>::max())) return false;
  size = static_cast<unsigned int>(guess);
  return true;
}

// The camera of a plain text 3x4 projection matrix, or null when the file holds none.
std::unique_ptr<ProjectionParametersPerspective> CameraFromMatrixFile(const std::string& fileName) {
  PMatrix P;
  if (!P.Load(fileName) || P.num_rows() != 3 || P.num_cols() != 4) return nullptr;
  const KMatrix K = P.GetK();
  unsigned int width = 0, height = 0;
  if (!GuessImageSize(K[0][2], width) || !GuessImageSize(K[1][2], height)) return nullptr;
  std::cout << "Read from PMatrix, image size is UNKNOWN, GUESSING: " << width << "x" << height
            << "\n";
  auto cam = std::make_unique<ProjectionParametersPerspective>();
  cam->SetP(P);
  cam->SetImageSize(width, height);
  return cam;
}

}  // namespace

int Projection::Load(const std::string& fileName) {
  // Each kind is probed quietly: only the final failure is reported.
  loadProblem_.clear();
  if (XMLRead(fileName, true) == 0) return 0;
  if (LoadFromRigFile(fileName, true) == 0) return 0;
  if (LoadFromBBCFile(fileName, true) == 0) {
    std::cout << "Read projection from BBC freed data: " << *this << "\n";
    return 0;
  }
  if (std::unique_ptr<ProjectionParametersPerspective> cam = CameraFromMatrixFile(fileName)) {
    vecParameters_.clear();
    AddCamera(*cam);
    return 0;
  }
  KOV_ERR("unable to load projection from file : " << fileName
                                                   << " cwd=" << FileHandling::GetCwd());
  return -1;
}

int Projection::LoadFromRigFile(const std::string& fileName, bool quiet) {
  std::vector<CameraData> records;
  if (ProjectionParametersIO::ReadRigData(fileName, records, quiet) != 0) return -1;
  return CreateFromCameraData(records);
}

int Projection::LoadFromBBCFile(const std::string& fileName, bool quiet) {
  std::vector<CameraData> records(1);
  if (ProjectionParametersIO::ReadFromBBCFile(fileName, records[0], 0.0, 0.0, quiet) != 0)
    return -1;
  return CreateFromCameraData(records);
}

int Projection::CreateFromCameraData(const std::vector<CameraData>& records) {
  vecParameters_.clear();
  ProjectionParametersFactory factory;
  for (const CameraData& record : records) vecParameters_.emplace_back(factory.Create(record));
  return 0;
}

}  // namespace TARV
