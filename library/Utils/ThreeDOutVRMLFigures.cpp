// VRML figures of cameras, camera ellipsoids, spherical cameras and coordinate axes.
//
// A pinhole camera is a pyramid from its centre C to the four image-plane corners (wire frame
// scaled about C by CameraScale, or a closed solid), optionally with its centre as a sphere of
// a tenth of the image-plane distance and its optical axis. A wide-angle camera is a fan of
// frusta or cones: the figure of its opening angle and fainter ones every (almost) π/4 below.

#include <cmath>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Utils/ThreeDOut.h"
#include "Utils/VRMLText.h"

namespace TARV {

namespace {

constexpr double kTwoPi = 6.2831852;
constexpr double kPi = 3.1415926;
/// The fan's step, a little below π/4.
constexpr double kFanStep = 0.78539815;

/// Angles between π and 2π open the other way: reversed, with 2π − angle.
bool FoldAngle(double& angle) {
  // For an angle of 4.0 the result is kTwoPi − 4.0 ≈ 2.283 and true; angles up to kPi, or from
  // kTwoPi on, are left unchanged.
  if (angle > kPi && angle < kTwoPi) {
    angle = kTwoPi - angle;
    return true;
  }
  return false;
}

void WriteDefPrefix(std::ostream& os, const std::string& name) {
  // An empty name writes nothing and leaves the node unnamed; any other name is used exactly as
  // given.
  if (!name.empty()) os << "DEF " << name << " ";
}

/// The frame of a white figure about the origin, scaled and turned by `rotation` (a whole line)
/// to open along ±z; the figure's translation line and children follow.
void OpenWhiteFigure(std::ostream& os, const std::string& name, double scale,
                     const char* rotation) {
  WriteDefPrefix(os, name);
  // After this, the caller writes the inner transform's translation and its "children [", then its
  // shapes, each ended by WriteWhiteAppearance. CloseWhiteFigure then closes both transforms.
  os << "Transform {\t\n"
     << "  translation 0 0 0\n"
     << "  scale " << scale << " " << scale << " " << scale << " \n"
     << "  children [\n"
     << "    DEF ViewPort Transform {\t\n"
     << rotation;
}

/// Ends the figure's shape with its white appearance.
void WriteWhiteAppearance(std::ostream& os, double transparency) {
  os << "          appearance Appearance {\n"
     << "            material Material {\n"
     << "              emissiveColor 1 1 1\n"
     << "              transparency " << transparency << "\n"
     << "            }\n"
     << "          }\n"
     << "        }\n";
}

void CloseWhiteFigure(std::ostream& os) {
  os << "      ]\n"
     << "    }\n"
     << "  ]\n"
     << "}\n";
}

}  // namespace

// The first camera that fails stops the output with -1. When camera ellipsoids are drawn, every
// ellipsoid is written again for each camera in that camera's colour, so 3 cameras and 2
// ellipsoids give 6 nodes.
int ThreeDOut::VRMLOutPMatrices(std::ostream& os) const {
  for (const auto& [id, camera] : Cameras_) {
    if (VRMLOutPMatricesRoutine(os, camera, true) != 0) return -1;
    if (Parameters_.DrawCameraEllipsoids)
      for (const auto& [eid, e] : CameraEllipsoids_) VRMLOutCameraEllipsoid(os, e, camera.Color);
  }
  return 0;
}

int ThreeDOut::VRMLOutPMatricesRoutine(std::ostream& os, const ThreeDOutCamera& camera,
                                       bool centerAsSphere) const {
  const int style = Parameters_.CameraStyle;
  // Any style value above CS_WIREFRAME_CENTER_AXIS is refused before anything is written.
  if (style > CS_WIREFRAME_CENTER_AXIS) {
    KOV_ERR("Desired Camera drawing style is not implemented."
            << " Skipping Cameras.");
    return -1;
  }
  const Vector3& C = camera.Center;
  const vrml::RGB rgb(camera.Color);
  // Point 0 is the centre and points 1–4 are UL, UR, LR and LL. Four side triangles meet at the
  // centre, and two triangles (1,2,4 and 4,2,3) close the base. No centre or axis is added.
  if (style == CS_SOLID) {
    os << "\n"
       << "  Shape {\n"
       << (camera.Name.empty() ? "         geometry" : "         geometry DEF " + camera.Name)
       << " IndexedFaceSet {\n"
       << "            coord Coordinate {\n"
       << "              point [ \n";
    for (const Vector3* p : {&C, &camera.UpperLeft, &camera.UpperRight, &camera.LowerRight})
      os << "                       " << vrml::XYZ(*p) << " , \n";
    os << "                       " << vrml::XYZ(camera.LowerLeft) << " ] \n"
       << "            }\n"
       << "              coordIndex [\n"
       << "                           0, 2, 1, -1, \n"
       << "                           0, 1, 4, -1, \n"
       << "                           0, 4, 3, -1, \n"
       << "                           0, 3, 2, -1, \n"
       << "                           1, 2, 4, -1, \n"
       << "                           4, 2, 3, -1 ]\n"
       << "  }\n"
       << "\n"
       << "         appearance Appearance { \n"
       << "              material Material { diffuseColor   " << rgb << "\n"
       << " transparency  " << vrml::Transparency(camera.Color) << "}\n"
       << "} \n"
       << "   }\n";
    return 0;
  }
  // The wire styles write nothing, not even the centre or the axis, when lines are off.
  if ((style == CS_WIREFRAME || style == CS_WIREFRAME_CENTER_AXIS) && !Parameters_.DrawLines)
    return 0;
  if (style == CS_WIREFRAME || style == CS_WIREFRAME_CENTER_AXIS) {
    const double s = Parameters_.CameraScale;
    // Each corner is moved along its ray from C; with CameraScale 0.5 it ends halfway to C.
    const auto Q = [&](const Vector3& X) { return C + (X - C) * s; };
    os << "\n"
       << "Shape {\n"
       << "  geometry IndexedLineSet {\n"
       << "    coord Coordinate {\n"
       << "      point [ \n"
       << "        " << vrml::XYZ(C) << " , \n"
       << "        " << vrml::XYZ(Q(camera.UpperLeft)) << " , \n"
       << "        " << vrml::XYZ(Q(camera.UpperRight)) << " , \n"
       << "        " << vrml::XYZ(Q(camera.LowerRight)) << " , \n"
       << "        " << vrml::XYZ(Q(camera.LowerLeft)) << " ] \n"
       << "    }\n"
       << "    coordIndex [\n"
       << "      0, 2, 1, -1, \n"
       << "      0, 1, 4, -1, \n"
       << "      0, 4, 3, -1, \n"
       << "      0, 3, 2, -1] \n"
       << "  }\n"
       << "  appearance Appearance { \n"
       << "    material Material {\n"
       << "      diffuseColor   " << rgb << "\n"
       << "      emissiveColor  " << rgb << "\n"
       << "     }\n"
       << "  }\n"
       << "}\n";
    // Apart from plain wire frame, every accepted style reaches the centre and axis below,
    // including any that is neither solid nor wire.
    if (style == CS_WIREFRAME) return 0;
  }

  const Vector3& P = camera.PrincipalPoint;
  if (centerAsSphere) {
    os << "Transform {\n"
       << "  translation " << vrml::XYZ(C) << "\n"
       << "  children    Shape {\n";
    vrml::WriteDiffuseAppearance(os, camera.Color);
    // The radius is a tenth of the distance from centre to principal point, so a distance of 2
    // gives 0.2.
    os << "    geometry Sphere  { radius " << (C - P).NormL2() * 0.1 << " }\n"
       << "  }\n"
       << "}\n";
  } else {
    os << "Shape {\n"
       << "   geometry PointSet {\n"
       << "      coord Coordinate {\n"
       << "         point [" << vrml::XYZ(C) << "]\n"
       << "      }\n"
       << "      color Color { color [ 0 1 0, 0 1 0 ] }\n"
       << "   }\n}\n";
  }
  // The optical axis is a single line from C to P in the camera's colour.
  os << "Shape {\n"
     << "   geometry IndexedLineSet {\n"
     << "      coord Coordinate {\n"
     << "         point [\n"
     << "    \t \t         " << vrml::XYZ(C) << ",\n"
     << "    \t \t         " << vrml::XYZ(P) << "         \t     ]\n"
     << "      }\n"
     << "   coordIndex [ 0 1 -1 ]\n"
     << "   color Color {\n"
     << " \t   color [ " << rgb << ", " << rgb << " ] \n"
     << "   }\n}\n}\n";
  return 0;
}

void ThreeDOut::VRMLOutCameraEllipsoid(std::ostream& os, const ThreeDOutEllipsoid& ellipsoid,
                                       const ColorRGBA& cameraColour) const {
  VRMLOutEllipsoidNode_(os, ellipsoid, cameraColour);
}

// Each camera is a transform at its Position, turned by its axis and angle, that holds axes in the
// camera's colour. A fan follows only for the wire and solid styles: FigureType 0 gives frusta, 1
// gives cones, and any other type gives axes only. The result is always 0.
int ThreeDOut::VRMLOutSphericalCameras(std::ostream& os) const {
  const int style = Parameters_.CameraStyle;
  for (const auto& [id, camera] : SphericalCameras_) {
    const vrml::RGB rgb(camera.Color);
    os << "\t Transform {\n"
       << "\t translation " << vrml::XYZ(camera.Position) << "\n"
       << "\t rotation " << vrml::XYZ(camera.RotationAxis) << " " << camera.RotationAngle << "\n"
       << "\t   children [\n";
    VRMLOutCoordinateSystem(os, camera.Color[0] / 255.0, camera.Color[1] / 255.0,
                            camera.Color[2] / 255.0, camera.Scale, camera.Name);
    const bool wire = style == CS_WIREFRAME || style == CS_WIREFRAME_CENTER_AXIS;
    if (wire || style == CS_SOLID) {
      const bool solid = style == CS_SOLID;
      if (camera.FigureType == 0) {
        PaintFrusta(os, camera.Size, camera.RotationAngle, camera.Aspect, camera.Scale, camera.Name,
                    solid);
      } else if (camera.FigureType == 1) {
        if (wire) std::cout << " trying to build conical camera rep:\n! ";
        PaintCones(os, camera.Size, camera.RotationAngle, camera.Scale, camera.Name, solid);
      }
    }
    os << "\t   ]\n"
       << "\t }\n";
  }
  return 0;
}

void ThreeDOut::PaintFrustum(std::ostream& os, double size, double transparency, double angle,
                             double aspect, double scale, const std::string& name, bool withLines) {
  const bool reversed = FoldAngle(angle);
  // An angle above kTwoPi that was not folded writes nothing.
  if (angle > kTwoPi) return;
  const double h = angle / 2.0;
  // k places each corner at distance size from the apex, since k²(sin²h + cos²h + sin²h/aspect²) =
  // size². For angle π/2, aspect 1 and size 1, k ≈ 0.816 and px = py = pz ≈ 0.577.
  const double k = size / std::sqrt(std::pow(std::sin(h) / aspect, 2) + 1.0);
  const double px = k * std::sin(h), pz = k * std::sin(h) / aspect, py = k * std::cos(h);
  // A shape of the given geometry over the apex and the four corners.
  const auto openShape = [&](const char* geometry) {
    os << "        Shape { \n"
       << "          geometry " << geometry << " {\n"
       << "      \n"
       << "            coord Coordinate {\n"
       << "              point [\n"
       << "                0 0 0,\n"
       << "                " << -px << " " << py << " " << pz << ",\n"
       << "                " << px << " " << py << " " << pz << ",\n"
       << "                " << px << " " << py << " " << -pz << ",\n"
       << "                " << -px << " " << py << " " << -pz << ",\n"
       << "              ]\n"
       << "            }\n";
  };
  OpenWhiteFigure(os, name, scale,
                  reversed ? "      rotation 1 0 0 -1.57\n" : "      rotation 1 0 0  1.57\n");
  os << "      translation 0 0 0\n"
     << "      children [\n";
  openShape("IndexedFaceSet");
  os << "            coordIndex [\n"
     << "              1, 2, 3, 4, -1,\n"
     << "              0, 1, 2, -1,\n"
     << "              0, 2, 3, -1,\n"
     << "              0, 3, 4, -1,\n"
     << "              0, 4, 1, -1,\n"
     << "            ]\n"
     << "          }\n";
  WriteWhiteAppearance(os, transparency);
  // The edge lines are the four apex-to-corner edges; fan members pass false and get no lines.
  if (withLines) {
    openShape("IndexedLineSet");
    os << "            color Color {\n"
       << "              color [\n"
       << "                255 255 255\n"
       << "              ]\n"
       << "            }\n"
       << "            coordIndex [\n"
       << "              0, 1, -1,\n"
       << "              0, 2, -1,\n"
       << "              0, 3, -1,\n"
       << "              0, 4, -1,\n"
       << "            ]\n"
       << "            colorIndex [\n"
       << "              0, 0, 0, 0\n"
       << "            ]\n"
       << "          }\n"
       << "        }\n";
  }
  CloseWhiteFigure(os);
}

void ThreeDOut::PaintCone(std::ostream& os, double size, double transparency, double angle,
                          double scale, const std::string& name) {
  const bool reversed = FoldAngle(angle);
  if (angle > kTwoPi) {
    KOV_ERR("angle too big");
    return;
  }
  // The slant side has length size, so angle π/2 with size 2 gives radius and height of about
  // 1.414 each.
  const double radius = size * std::sin(angle / 2.0);
  const double height = (angle == 0.0 || angle == 1.0) ? 0.0 : size * std::cos(angle / 2.0);
  OpenWhiteFigure(os, name, scale,
                  reversed ? "      rotation 1 0 0 1.57\n" : "      rotation 1 0 0 -1.57\n");
  // A VRML Cone is centred on its origin with its apex at +height/2 on y. The rotation takes the
  // apex to −z (+z when folded), and this half-height shift brings the apex back to the origin.
  os << "      translation 0 0 " << height * (reversed ? -0.5 : 0.5) << "\n"
     << "      children [\n"
     << "        Shape { \n"
     << "          geometry Cone{ bottomRadius " << radius << "            height " << height
     << "\n"
     << "            side TRUE\n"
     << "            bottom FALSE\n"
     << "          }\n";
  WriteWhiteAppearance(os, transparency);
  CloseWhiteFigure(os);
}

int ThreeDOut::PaintFrusta(std::ostream& os, double size, double angle, double aspect, double scale,
                           const std::string& name, bool solid) {
  // The figure of the full angle is opaque when solid and 0.6 transparent otherwise. Then n faint
  // frusta follow at multiples of kFanStep, so an angle of 2.0 adds two, at about 0.785 and 1.571.
  // The result is that count.
  PaintFrustum(os, size, solid ? 0.0 : 0.6, angle, aspect, scale, name, true);
  const int n = static_cast<int>(angle / kFanStep);
  for (int i = 1; i <= n; ++i)
    PaintFrustum(os, size, 0.95, i * kFanStep, aspect, scale, name, false);
  return n;
}

int ThreeDOut::PaintCones(std::ostream& os, double size, double angle, double scale,
                          const std::string& name, bool solid) {
  std::cout << " trying to build conical camera rep:\n! ";
  PaintCone(os, size, solid ? 0.0 : 0.6, angle, scale, name);
  // The count is found as in PaintFrusta, so the cones fan out in the same steps.
  const int n = static_cast<int>(angle / kFanStep);
  std::cout << "angle " << angle << "\n"
            << "iterations = " << n << "\n";
  for (int i = 1; i <= n; ++i) PaintCone(os, size, 0.95, i * kFanStep, scale, name);
  return n;
}

// A small cube marks the origin, and ArrowBody is a unit bar from 0 to 1 along x in the given
// colour. It is reused turned about y to run along +z and about z to run along +y.
void ThreeDOut::VRMLOutCoordinateSystem(std::ostream& os, double r, double g, double b,
                                        double scale, const std::string& name) {
  WriteDefPrefix(os, name);
  os << "Transform {\t\n"
     << "  scale " << scale << " " << scale << " " << scale << " \n"
     << "  children [ \n"
     << "    Shape {  \n"
     << "      geometry Box{ size 0.1 0.1 0.1 }  \n"
     << "      appearance Appearance {\n"
     << "        material Material {\n"
     << "          emissiveColor " << r << " " << g << " " << b << "\n"
     << "        }\n"
     << "      }\n"
     << "    }\n"
     << "    DEF ArrowBody Transform {\t\n"
     << "      translation 0.5 0 0\n"
     << "      children [\n"
     << "        Shape { \n"
     << "          geometry Box{ size 1 0.05 0.05 }  \n"
     << "          appearance Appearance {\n"
     << "            material Material {\n"
     << "              emissiveColor " << r << " " << g << " " << b << "\n"
     << "            }\n"
     << "          }\n"
     << "        }\n"
     << "      ]\n"
     << "    }\n"
     << "    Transform {\n"
     << "      rotation 0 1 0 -1.57\n"
     << "      children USE ArrowBody\n"
     << "    }\n"
     << "    Transform {\n"
     << "      rotation 0 0 1 1.57\n"
     << "      children USE ArrowBody\n"
     << "    }\n";
  static const struct {
    const char* translation;
    const char* rotation;
    const char* colour;
  } kHeads[3] = {
      {"      translation 1 0 0\n", "      rotation 0 0 1 -1.57\n", "1.0 0.0 0.0"},
      {"      translation 0 1 0\n", "", "0.0 1.0 0.0"},
      {"      translation 0 0 1\n", "      rotation 1 0 0 1.57\n", "0.0 0.0 1.0"},
  };
  // Each head is a cone, pointing along +y by default, turned onto its axis and moved to the bar's
  // end. The heads are always red, green and blue whatever r, g and b are.
  for (const auto& head : kHeads)
    os << "    Transform {\n"
       << head.translation << head.rotation << "      children [\n"
       << "        Shape {\n"
       << "          geometry Cone{ \n"
       << "            bottomRadius 0.05 \n"
       << "            height 0.2\n"
       << "          }\n"
       << "          appearance Appearance {\n"
       << "            material Material {\n"
       << "              emissiveColor " << head.colour << "\n"
       << "            }\n"
       << "          }\n"
       << "        }\n"
       << "      ]\n"
       << "    }\n";
  os << "  ]\n"
     << "}\n";
}

void ThreeDOut::VRMLOutWorldCoordinateSystem(std::ostream& os) const {
  // The world axes are written only for a positive size, which is passed through float and so
  // keeps about seven significant digits.
  if (Parameters_.WorldCoordinateSystemSize > 0.0)
    VRMLOutCoordinateSystem(os, 1.0, 1.0, 1.0,
                            static_cast<float>(Parameters_.WorldCoordinateSystemSize),
                            "WorldCoordinateSystem");
}

}  // namespace TARV
