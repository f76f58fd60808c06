/*
 * Writes readable text dumps of cameras and of a Projection rig to an ostream. The rig operator
 * prints the common base part of each camera, then picks one model-specific operator by dynamic
 * type. The model operators print only their own fields, with the perspective one adding the pose.
 * The helpers in the anonymous namespace hold the formatting shared by these operators.
 */
#include "Geometry/ProjectionText.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Geometry/ProjectionParametersProjective.h"

namespace TARV {

namespace {

// The qualified class name of the camera's dynamic type, e.g.
// "TARV::ProjectionParametersPerspective".
std::string DynamicClassName(const ProjectionParametersBase& cam) {
  // typeid on a reference to a polymorphic class yields the dynamic type.
  const char* mangled = typeid(cam).name();
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. On failure the
  // mangled name is printed instead.
  const std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  return status == 0 && name != nullptr ? std::string(name.get()) : std::string(mangled);
}

void PrintPose(std::ostream& os, const ProjectionParametersBase& cam) {
  // An invalid centre or rotation prints the word "invalid" instead of a value.
  if (cam.IsCenterValid())
    os << "C:" << cam.GetC() << "\n";
  else
    os << "C: invalid\n";
  if (cam.IsRotationValid())
    os << "Q: " << cam.GetQ() << "\n";
  else
    os << "Q: invalid\n";
}

// Every value followed by one blank, then the line break.
void PrintLine(std::ostream& os, const std::vector<double>& values) {
  for (double v : values) os << v << " ";
  os << "\n";
}

const char* DepthModelName(int model) {
  switch (model) {
    case DEPTH_MODEL_POLYNOM:
      return "Polynom";
    case DEPTH_MODEL_LINEAR:
      return "Linear";
    case DEPTH_MODEL_SPLINE:
      return "Spline";
  }
  // An unknown model gives nullptr, and the caller then prints no Model line.
  return nullptr;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ProjectionParametersBase& cam) {
  os << DynamicClassName(cam) << "\n";
  os << cam.GetIdentifier() << "\n";
  PrintPose(os, cam);
  os << "ImageSize:  " << cam.GetImageWidth() << " x " << cam.GetImageHeight() << "\n";
  os << "Principal:  " << cam.GetPrincipalX() << " x " << cam.GetPrincipalY() << "\n";
  os << "Aspectratio:" << cam.GetAspectRatio() << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const ProjectionParametersPerspective& cam) {
  os << "ProjectionParametersPerspective:\n";
  PrintPose(os, cam);
  os << "Skew: " << cam.GetSkew() << "\n";
  os << "K:" << cam.GetK();  // the matrix form ends its own last line
  double k1 = 0.0, k2 = 0.0, p1 = 0.0, p2 = 0.0, r0 = 0.0;
  cam.GetDistortion(k1, k2, p1, p2, r0);
  const bool brown = cam.GetDistortionType() == DISTYPE_BROWN;
  os << (brown ? "Browns distortion model" : "Default distortion model") << ": "
     << " kc1_: " << k1 << " kc2_: " << k2 << " kc3_: " << p1 << " kc4_: " << p2;
  // r0 is printed only for the Brown model.
  if (brown) os << " r0_: " << r0;
  os << "\nminZlocal: " << cam.GetMinZLocal() << "\n";
  os << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const ProjectionParametersPerspectiveDepth& cam) {
  // The static_cast selects the perspective overload; without it this call would resolve to this
  // same operator and recurse.
  os << static_cast<const ProjectionParametersPerspective&>(cam) << "\n";
  os << "Depth Calibration Parameters:\n";
  if (const char* model = DepthModelName(cam.GetDepthCalibrationModel()))
    os << "Model:" << model << "\n";
  std::vector<double> depth;
  cam.GetDepthCalibrationParameters(depth);
  // The headers appear only for non-empty lists, but PrintLine always runs, so an empty list still
  // produces an empty line.
  if (!depth.empty()) os << "DepthCalibration:\n";
  PrintLine(os, depth);
  const std::vector<double>& knots = cam.GetSplineKnots();
  // The knot header also requires the spline model.
  if (!knots.empty() && cam.GetDepthCalibrationModel() == DEPTH_MODEL_SPLINE)
    os << "Spline Knot Points:\n";
  PrintLine(os, knots);
  os << "Intensity Calibration:\n";
  PrintLine(os, cam.GetIntensityCalibrationParameters());
  return os;
}

std::ostream& operator<<(std::ostream& os, const ProjectionParametersSpherical& cam) {
  os << "ProjectionParametersSpherical:\n";
  os << "Radius: " << cam.GetRadius() << "\n";
  os << "MaxCamAngle: " << cam.GetMaxCamAngle() << "\n";
  os << "Coefficients:\n";
  std::vector<double> ray, deformed;
  cam.GetAngleTable(ray, deformed);
  // Pairs are printed up to the length of the shorter table.
  for (size_t i = 0; i < ray.size() && i < deformed.size(); ++i)
    os << ray[i] << " " << deformed[i] << "\n";
  return os;
}

std::ostream& operator<<(std::ostream& os, const ProjectionParametersSphericalSimple& cam) {
  os << "ProjectionParametersSphericalSimple:\n";
  os << "ImageSize: " << cam.GetImageWidth() << " x " << cam.GetImageHeight() << "\n";
  os << "- phiOffset = " << cam.GetPhiOffset() << "\n";
  os << "- thetaOffset = " << cam.GetThetaOffset() << "\n";
  os << "- dPhi = " << cam.GetDPhi() << "\n";
  os << "- dTheta = " << cam.GetDTheta() << "\n";
  os << "- R = " << cam.GetRotation();  // the matrix form ends its own last line
  return os;
}

std::ostream& operator<<(std::ostream& os, const Projection& rig) {
  os << "Identifier: " << rig.GetIdentifier() << "vecParameters_.size(): " << rig.GetNumCameras()
     << "\n";
  for (unsigned int i = 0; i < rig.GetNumCameras(); ++i) {
    const ProjectionParametersBase* cam = rig.GetParameters(i);
    // Every camera prints its base part first, whatever its model.
    os << *cam;
    // The most specific model first: a depth camera is also a perspective camera.
    if (const auto* depth = dynamic_cast<const ProjectionParametersPerspectiveDepth*>(cam))
      os << *depth;
    else if (const auto* perspective = dynamic_cast<const ProjectionParametersPerspective*>(cam))
      os << *perspective;
    else if (const auto* spherical = dynamic_cast<const ProjectionParametersSpherical*>(cam))
      os << *spherical;
    else if (const auto* simple = dynamic_cast<const ProjectionParametersSphericalSimple*>(cam))
      os << *simple;
    else if (dynamic_cast<const ProjectionParametersProjective*>(cam) != nullptr)
      os << "ProjectionParametersProjective:\n";
  }
  return os;
}

}  // namespace TARV
