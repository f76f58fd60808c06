#pragma once
// A rig of cameras.
//
// The rig owns an ordered list of camera models. Camera 0 carries the pose of the whole rig in
// the world; every other camera i stores its pose relative to camera 0:
//
//   x_world = R_0 · x_cam0 + c_0,     x_cam0 = R_i · x_cami + c_i,
//
// so camera i sits in the world at (R_0 · R_i, c_0 + R_0 · c_i). Moving the rig means changing
// camera 0 only; the relative poses are what a calibration of the rig estimates.
//
// The rig is stored as a projection file (".proj"):
//
//   <Projection Version="0.1">
//     <Identifier>free text</Identifier>           only when the identifier is not empty
//     <ProjectionParametersPerspective Version="0.1">...</...>     one element per camera,
//     <ProjectionParametersSpherical Version="0.1">...</...>       named after its class
//   </Projection>
//
// Reading creates each camera through the factory by its element name. A file is outside
// input: an unknown class or a camera element the model cannot read stops the reading with −1;
// the cameras read before it stay in the rig, in order, each one complete.
//
// Camera indices must be below the number of cameras (GetParameters alone checks).

#include <memory>
#include <string>
#include <vector>

#include "Base/Common/XMLBase.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Geometry/HomgPoint3D.h"
#include "Base/Geometry/KMatrix.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Vector3.h"
#include "Geometry/CameraData.h"
#include "Geometry/Pose.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/RMatrix.h"

namespace TARV {

class Projection : public XMLBase {
 public:
  Projection();
  /// Clones every camera; the copy's identifier is empty.
  Projection(const Projection& other);
  /// Replaces the cameras by clones of the other's; the identifier stays.
  Projection& operator=(const Projection& other);
  ~Projection() override;

  /// ("Projection", 0.1).
  int XMLGetClassName(std::string& className, double& version) override;
  int XMLOut(xmlNodePtr root, XMLIO& io) override;
  /// Replaces the cameras by those of the file. 0 when at least one camera was read or the
  /// element is empty; −1 for an unknown camera class, a camera that cannot be read, or
  /// children without any camera.
  int XMLIn(xmlNodePtr root, XMLIO& io) override;
  /// Loads a rig from a file of any kind the program knows. 0, or −1 (reported).
  virtual int Load(const std::string& fileName);
  /// Why the last XMLIn or Load refused a camera of the file it read (a rotation that is none,
  /// an angle table that gives no spline); empty when no camera was refused.
  const std::string& GetLoadProblem() const { return loadProblem_; }
  /// The rig of a camera or rig parameter file; 0, or −1 with the rig untouched.
  int LoadFromRigFile(const std::string& fileName, bool quiet);
  /// The camera of a file of BBC free-d lens data; 0, or −1 with the rig untouched.
  int LoadFromBBCFile(const std::string& fileName, bool quiet);
  /// Replaces the cameras by one camera per record (the factory's); 0.
  int CreateFromCameraData(const std::vector<CameraData>& records);
  /// Pose covariance of camera 0; other cameras are reported (their stored covariance is
  /// relative to camera 0) and give that stored covariance.
  virtual Matrix<double> GetCov(unsigned int cam) const;
  /// The stored pose: the world pose for camera 0, relative to camera 0 for the others.
  virtual Pose& GetPose(unsigned int cam);
  virtual int SetCov(const Matrix<double>& cov, unsigned int cam);
  virtual void SetPose(Pose pose, unsigned int cam);
  /// Whether a world point is seen by camera 0 (only camera 0 is supported: others report and
  /// give false).
  virtual bool DoesPointProjectIntoImage(const HomgPoint3D& X, HomgPoint2D& p, unsigned int cam,
                                         bool IgnoreDistortion) const;
  /// True when the counts differ, either rig is empty, or any camera's pose differs.
  virtual bool DoExtrinsicsDiffer(const Projection& other) const;
  /// True when the counts differ, either rig is empty, or any camera's intrinsics differ.
  virtual bool DoIntrinsicsDiffer(const Projection& other) const;

  unsigned int GetNumCameras() const { return static_cast<unsigned int>(vecParameters_.size()); }
  /// Camera i (the rig keeps it), or null beyond the last camera.
  ProjectionParametersBase* GetParameters(unsigned int cam) const;

  const std::string& GetIdentifier() const { return identifier_; }
  void SetIdentifier(const std::string& identifier) { identifier_ = identifier; }

  /// True when the rig holds camera `cam` and both its rotation and its centre are set.
  bool IsPoseValid(unsigned int cam) const {
    const ProjectionParametersBase* camera = GetParameters(cam);
    return camera != nullptr && camera->IsRotationValid() && camera->IsCenterValid();
  }
  /// Stored centre and rotation of a camera.
  Vector3 GetC(unsigned int cam) const;
  RMatrix GetR(unsigned int cam) const;
  /// Centre and rotation of a camera in the world.
  Vector3 GetGlobalC(unsigned int cam) const;
  RMatrix GetGlobalR(unsigned int cam) const;

  /// World point → pixel of camera 0 (other cameras are reported and give (0, 0, 0)).
  HomgPoint2D Project(const HomgPoint3D& X, unsigned int cam, bool IgnoreDistortion) const;
  /// Unit ray through a pixel of camera `source`, in the frame of camera `target`.
  Vector3 UnProjectLocal(const HomgPoint2D& p, unsigned int target, unsigned int source,
                         bool IgnoreDistortion) const;
  /// Unit ray through a pixel of a camera, in world coordinates.
  Vector3 UnProjectToRay(const HomgPoint2D& p, unsigned int cam, bool IgnoreDistortion) const;
  /// The point that camera `source`'s model places at the given distance through the pixel,
  /// in the frame of camera `target`.
  Vector3 UnProjectToPointLocal(const HomgPoint2D& p, double distance, unsigned int target,
                                unsigned int source, bool IgnoreDistortion) const;
  /// World point at the given distance from the camera's world centre along its ray.
  Vector3 UnProjectToPoint(const HomgPoint2D& p, double distance, unsigned int cam,
                           bool IgnoreDistortion) const;

  /// Appends a clone of the camera, pose unchanged.
  void AddCamera(const ProjectionParametersBase& camera);
  /// Appends a clone of a camera whose pose is given in the world: the first camera keeps it
  /// as the rig pose, later ones are stored relative to camera 0 (with zero covariance).
  void AddCameraGlobal(const ProjectionParametersBase& camera);
  /// Appends a perspective camera with focal length K[0][0], aspect ratio K[1][1] / K[0][0],
  /// principal point (K[0][2], K[1][2]) and distortion values by type: DISTYPE_RADIAL k1, k2;
  /// DISTYPE_DEF k1, k2, p1, p2; DISTYPE_BROWN k1, k2, p1, p2, r0. Returns 0, or −1 after a
  /// report (nothing appended) for an unknown type or too few values.
  int AddPerspectiveCamera(const Pose& pose, const KMatrix& K, unsigned int width,
                           unsigned int height, int distortionType,
                           const std::vector<double>& distortion);
  /// Appends a spherical camera with the equidistant angle table (0, π/2) → (0, π/2).
  void AddSphericalCamera(const Pose& pose, unsigned int width, unsigned int height,
                          double principalX, double principalY, double radius, double aspectRatio);

 protected:
  /// The ray through a pixel of camera cam in world axes (not normalised), and where it starts
  /// in the camera's own frame.
  Vector3 UnProjectToRay_(const HomgPoint2D& p, unsigned int cam, bool IgnoreDistortion,
                          Vector3& start) const;

  /// Camera i; index 0 carries the rig pose.
  std::vector<std::unique_ptr<ProjectionParametersBase>> vecParameters_;
  std::string identifier_;
  std::string loadProblem_;
};

}  // namespace TARV
