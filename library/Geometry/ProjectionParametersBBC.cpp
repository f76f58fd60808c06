// BBC free-d lens data: lines of a key and its values, ending at a line "}".
//
//   {
//   Ident 7
//   CVec 1.0 2.0 3.0            camera centre
//   AVec 0 0 1                  optical axis
//   UpVec 0 1 0                 up direction (the image y axis points the other way)
//   Width 720
//   Height 576
//   PixelSizeX 0.01             pixel pitch, in the unit of FocalLength and CircleRadius
//   PixelSizeY 0.01
//   CenterPointShiftX 0.02      principal point from the image centre
//   CenterPointShiftY -0.01
//   FocalLength 9
//   RadDistK3 0.001             radial terms of third and fifth order
//   RadDistK5 0
//   CircleRadius 2.555          fisheye image circle (with a key containing o_SphericalCamera)
//   }
//
// The principal point is the shifted centre of the pixel grid, cx = shift / pitch + (W − 1) / 2.
// A fisheye lens maps the ray angle θ to the image radius r with sin(k3 θ) = r / f, sampled into
// an angle table at every pixel of radius.

#include <climits>
#include <cmath>
#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersIO.h"
#include "Geometry/RMatrix.h"

namespace TARV {

namespace {

// The values of one line after its key.
class Values {
 public:
  explicit Values(std::istringstream& line) : line_(line) {}

  template <class T>
  bool Read(T* values, int n) {
    T read[3];
    for (int i = 0; i < n; ++i)
      if (!(line_ >> read[i])) return false;
    for (int i = 0; i < n; ++i) values[i] = read[i];
    return true;
  }

  // An image size: a whole number 0 ... UINT_MAX (anything else leaves it unread).
  void ReadSize(unsigned int& size) {
    long long value = 0;
    if (Read(&value, 1) && value >= 0 && value <= UINT_MAX) size = static_cast<unsigned int>(value);
  }

 private:
  std::istringstream& line_;
};

Vector3 Cross(const Vector3& a, const Vector3& b) {
  Vector3 c;
  a.CrossProduct(b, c);
  return c;
}

}  // namespace

int ProjectionParametersIO::ReadFromBBCFile(const std::string& fileName, CameraData& data,
                                            double shiftX, double shiftY, bool quiet) {
  std::ifstream in(fileName);
  return ReadFromBBCStream(in, data, shiftX, shiftY, quiet);
}

int ProjectionParametersIO::ReadFromBBCStream(std::istream& in, CameraData& data, double shiftX,
                                              double shiftY, bool quiet) {
  int ident = -1;
  double cvec[3] = {0, 0, 0}, avec[3] = {0, 0, 0}, upvec[3] = {0, 0, 0};
  unsigned int width = 0, height = 0;
  double pixelSizeX = 0, pixelSizeY = 0, centerShiftX = 0, centerShiftY = 0, focalLength = 0;
  double k3 = 0, k5 = 0, circleRadius = 0;
  bool spherical = false;

  // A line longer than the buffer ends the reading, like the end of the data.
  char buffer[200];
  while (in.getline(buffer, sizeof(buffer))) {
    std::istringstream line(buffer);
    line.imbue(std::locale::classic());
    std::string key;
    if (!(line >> key)) continue;
    if (key == "}") break;
    Values values(line);
    if (key == "Ident")
      values.Read(&ident, 1);
    else if (key == "CVec")
      values.Read(cvec, 3);
    else if (key == "AVec")
      values.Read(avec, 3);
    else if (key == "UpVec")
      values.Read(upvec, 3);
    else if (key == "Width")
      values.ReadSize(width);
    else if (key == "Height")
      values.ReadSize(height);
    else if (key == "PixelSizeX")
      values.Read(&pixelSizeX, 1);
    else if (key == "PixelSizeY")
      values.Read(&pixelSizeY, 1);
    else if (key == "CenterPointShiftX")
      values.Read(&centerShiftX, 1);
    else if (key == "CenterPointShiftY")
      values.Read(&centerShiftY, 1);
    else if (key == "FocalLength")
      values.Read(&focalLength, 1);
    else if (key == "RadDistK3")
      values.Read(&k3, 1);
    else if (key == "RadDistK5")
      values.Read(&k5, 1);
    else if (key == "CircleRadius")
      values.Read(&circleRadius, 1);
    else if (key.find("o_SphericalCamera") != std::string::npos)
      spherical = true;
  }

  data.Clear();
  data.CameraModel = "FreeD_Camera_ID" + std::to_string(ident);
  data.Width = static_cast<int>(width <= INT_MAX ? width : 0);
  data.Height = static_cast<int>(height <= INT_MAX ? height : 0);
  if (width == 0 || height == 0 || width > static_cast<unsigned int>(kMaxImageSide) ||
      height > static_cast<unsigned int>(kMaxImageSide)) {
    if (!quiet)
      KOV_ERR("Sensor-data incomplete. Camera ID=" << ident << ", Image Width= " << width
                                                   << ", Image Height= " << height);
    return -1;
  }
  // Every calibration value is divided by the pixel pitch.
  if (!(pixelSizeX > 0.0 && pixelSizeY > 0.0)) {
    if (!quiet)
      KOV_ERR("Sensor-data incomplete. Camera ID=" << ident << ", PixelSizeX= " << pixelSizeX
                                                   << ", PixelSizeY= " << pixelSizeY);
    return -1;
  }

  const double fx = focalLength / pixelSizeX;
  const double cx = (shiftX + centerShiftX) / pixelSizeX + (width - 1.0) * 0.5;
  const double cy = (centerShiftY + shiftY) / pixelSizeY + (height - 1.0) * 0.5;

  // The camera axes in world coordinates as the columns of R.
  const Vector3 y(-upvec[0], -upvec[1], -upvec[2]), z(avec[0], avec[1], avec[2]);
  const Vector3 x = Cross(y, z);
  RMatrix R;
  for (int i = 0; i < 3; ++i) {
    R[i][0] = x[i];
    R[i][1] = y[i];
    R[i][2] = z[i];
  }
  R.Orthonormalize();

  data.CellSizeX = pixelSizeX;
  data.CellSizeY = pixelSizeY;
  data.AspectRatio = pixelSizeX / pixelSizeY;
  data.PrincipalX = cx;
  data.PrincipalY = cy;
  data.SphericalLens = spherical;
  if (spherical) {
    // One table row per pixel of radius.
    const double radius = std::floor(circleRadius / pixelSizeX);
    if (!(radius >= 0.0 && radius <= kMaxTableRadius)) {
      if (!quiet) KOV_ERR("Image circle of " << radius << " pixels radius is out of range");
      return -1;
    }
    data.SphereRadius = radius;
    const double maxAngle = std::asin(radius / fx) / k3;
    data.AngRay.push_back(0.0);
    data.AngDeformed.push_back(0.0);
    for (int t = 1; t <= radius; ++t) {
      data.AngRay.push_back(t * maxAngle / radius);
      data.AngDeformed.push_back(std::asin(t / fx) / k3);
      std::cout << "ideal theta = " << data.AngRay.back() << " real=" << data.AngDeformed.back()
                << "\n";
    }
    data.FocalLength = 1.0;
    data.k1 = data.k2 = 0.0;
  } else {
    data.FocalLength = fx;
    data.k1 = -k3 * focalLength * focalLength;
    data.k2 = -k5 * std::pow(focalLength, 4);
  }
  data.p1 = data.p2 = 0.0;
  data.ZoomLens = false;
  data.LensModel = "UnknownLens";
  data.PositionX = cvec[0];
  data.PositionY = cvec[1];
  data.PositionZ = cvec[2];
  R.GetRotationAnglesXYZ(data.Pitch, data.Yaw, data.Roll);
  return 0;
}

}  // namespace TARV
