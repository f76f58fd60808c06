/*
 * Builds camera models either from a class name or from a camera record. Create by name scans the
 * static table kEntries_ in order, compares names exactly and returns a new default model, or null
 * after a report. Create from a record picks the model by its lens flags, sets that model's own
 * lens parameters, then sets the parameters all models share: image size, principal point, aspect
 * ratio, centre and rotation. Either way the caller owns the result.
 */
#include "Geometry/ProjectionParametersFactory.h"

#include <cmath>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersGreatCircles.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersProjective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/ProjectionParametersSphericalSimple.h"
#include "Geometry/ProjectionParametersZoom.h"

namespace TARV {

namespace {

// One instantiation per model gives plain functions that fit the Creator pointer type, so the
// table can be a constant array.
template <class Model>
ProjectionParametersBase* CreateModel() {
  return new Model();
}

}  // namespace

// Every camera class of the system, in this order.
const ProjectionParametersFactory::Entry ProjectionParametersFactory::kEntries_[] = {
    {"ProjectionParametersPerspective", &CreateModel<ProjectionParametersPerspective>},
    {"ProjectionParametersPerspectiveDepth", &CreateModel<ProjectionParametersPerspectiveDepth>},
    {"ProjectionParametersProjective", &CreateModel<ProjectionParametersProjective>},
    {"ProjectionParametersSpherical", &CreateModel<ProjectionParametersSpherical>},
    {"ProjectionParametersCylindric", &CreateModel<ProjectionParametersCylindric>},
    {"ProjectionParametersGreatCircles", &CreateModel<ProjectionParametersGreatCircles>},
    {"ProjectionParametersZoom", &CreateModel<ProjectionParametersZoom>},
    {"ProjectionParametersSphericalSimple", &CreateModel<ProjectionParametersSphericalSimple>},
};

ProjectionParametersFactory::ProjectionParametersFactory() = default;

ProjectionParametersBase* ProjectionParametersFactory::Create(const std::string& className) {
  // The first entry whose name matches is used. Case, spaces and the base class name all fail the
  // comparison.
  for (const Entry& entry : kEntries_)
    if (className == entry.className) return entry.create();
  KOV_ERR("Invalid projection parameters class: " << className);
  return nullptr;
}

ProjectionParametersBase* ProjectionParametersFactory::Create(const CameraData& data) {
  ProjectionParametersBase* cam = nullptr;
  // The spherical flag is tested first, so it wins when both lens flags are set.
  if (data.SphericalLens) {
    auto* spherical = new ProjectionParametersSpherical();
    spherical->SetRadius(data.SphereRadius);
    spherical->SetUndistortion(data.AngRay, data.AngDeformed, data.SphereRadius);
    cam = spherical;
  } else if (data.ZoomLens) {
    auto* zoom = new ProjectionParametersZoom();
    // Clearing first keeps only the record's steps. A step the camera refuses is reported by the
    // camera, and the camera is still returned with the steps added so far.
    zoom->ClearZoomSteps();
    for (const ZoomStep& s : data.ZoomSteps)
      zoom->AddZoomStep(s.Zoom, s.Focallength, s.k1, s.k2, s.p1, s.p2);
    cam = zoom;
  } else {
    auto* perspective = new ProjectionParametersPerspective();
    perspective->SetFocalLength(data.FocalLength);
    perspective->SetAspectRatio(data.AspectRatio);
    perspective->SetDistortionDefault(data.k1, data.k2, data.p1, data.p2);
    cam = perspective;
  }
  cam->SetImageSize(static_cast<unsigned int>(data.Width), static_cast<unsigned int>(data.Height));
  cam->SetPrincipalPoint(data.PrincipalX, data.PrincipalY);
  // The check runs after the model is built and before the shared aspect ratio is set. For
  // example, 0.01 / 0.008 = 1.25 matches an aspect ratio of 1.25.
  if (std::fabs(data.AspectRatio - data.CellSizeX / data.CellSizeY) > 1e-8) {
    KOV_ERR("Aspect ratio and cellsizes do not match!");
    KOV_ABORT;
  }
  cam->SetAspectRatio(data.AspectRatio);
  cam->SetC(Vector3(data.PositionX, data.PositionY, data.PositionZ));
  RMatrix R;
  // The Euler angles go through a rotation matrix into the quaternion that SetQ takes.
  R.SetFromEulerAnglesXYZ(data.Pitch, data.Yaw, data.Roll);
  Quaternion q;
  R.GetQuaternion(q);
  cam->SetQ(q);
  return cam;
}

}  // namespace TARV
