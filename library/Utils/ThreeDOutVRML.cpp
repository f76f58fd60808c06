// The VRML 2.0 file of a collector: header, viewpoints, face sets, points, ellipsoids, lines and
// images. Cameras, spherical cameras and axes are in ThreeDOutVRMLFigures.cpp.
//
// Numbers are written with the stream's defaults (six significant digits); the file stream is
// bound to the classic locale so that they never depend on the user's. Colour components are
// byte / 255, transparency is (255 − A) / 255.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/ImageIO.h"
#include "Utils/ThreeDOut.h"
#include "Utils/VRMLText.h"

namespace TARV {

namespace {

// Bytes a VRML node name may not hold anywhere; a first byte may not be a digit, "+" or "-"
// either. Bytes outside printable ASCII are refused too: readers disagree on them.
bool IsVRMLNameByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  switch (c) {
    case '"':
    case '\'':
    case '#':
    case ',':
    case '.':
    case '[':
    case '\\':
    case ']':
    case '{':
    case '}':
      return false;
    default:
      return true;
  }
}

// The match is exact and case-sensitive, so "def" is allowed as a name while "DEF" is not.
bool IsVRMLKeyword(const std::string& name) {
  static const char* const kKeywords[] = {"DEF",     "EXTERNPROTO", "FALSE",        "IS",   "NULL",
                                          "PROTO",   "ROUTE",       "TO",           "TRUE", "USE",
                                          "eventIn", "eventOut",    "exposedField", "field"};
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) != std::end(kKeywords);
}

}  // namespace

// An empty name stays empty so that callers can test for no name. A leading digit gets an '_'
// prefix and keeps the digit, so "3d.cam" becomes "_3d_cam". A leading '+' or '-' is replaced, not
// prefixed, so "-x" becomes "_x". A result that equals a keyword is prefixed, so "TO" becomes
// "_TO".
std::string ThreeDOut::VRMLSafeName(const std::string& name) {
  if (name.empty()) return name;
  std::string safe;
  if (name[0] >= '0' && name[0] <= '9') safe = "_";
  for (char c : name) safe += IsVRMLNameByte(static_cast<unsigned char>(c)) ? c : '_';
  if (safe[0] == '+' || safe[0] == '-') safe[0] = '_';
  if (IsVRMLKeyword(safe)) safe = "_" + safe;
  return safe;
}

// Only '"' and '\' get a backslash; every other byte, newlines included, passes through unchanged,
// so a"b becomes a\"b.
std::string ThreeDOut::VRMLString(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The parts are written in a fixed order: viewpoints when enabled, spherical cameras, face sets,
// points, ellipsoids, lines, images, pinhole cameras, then the world axes. The result is the
// face-set result (0, or -1 when a texture file failed to save), or -1 when the file cannot be
// opened or the stream fails. The results of the line and camera writers are not checked.
int ThreeDOut::VRMLOut(const std::string& fileName) {
  std::ofstream os(fileName, std::ios::out | std::ios::trunc);
  if (!os) {
    KOV_ERR("Error opening VRML file for writing: " << fileName);
    return -1;
  }
  os.imbue(std::locale::classic());
  VRMLOutHeader(os);
  if (WriteViewpoints_) VRMLOutViewpoints(os);
  VRMLOutSphericalCameras(os);
  const int textures = VRMLOutIndexedFaceSets(os);
  VRMLOutPoints(os);
  VRMLOutEllipsoids(os);
  VRMLOutLines(os);
  VRMLOutImages(os);
  VRMLOutPMatrices(os);
  VRMLOutWorldCoordinateSystem(os);
  // Closing flushes the buffer, so a write error shows in the stream state only after this, which
  // is why the check follows it.
  os.close();
  if (!os) {
    KOV_ERR("Error opening VRML file for writing: " << fileName);
    return -1;
  }
  return textures;
}

void ThreeDOut::VRMLOutHeader(std::ostream& os) const {
  os << "#VRML V2.0 utf8\n"
     << "# File written by Quendrel (TARV) library\n"
     << "# \n";
}

void ThreeDOut::VRMLOutNavigationInfo(std::ostream& os) const {
  os << "NavigationInfo {\n"
     << "  avatarSize [0.1, 0.1, 0.1]\n"
     << "  headlight TRUE\n"
     << "  type [ \"EXAMINE\", \"ANY\" ]\n"
     << "  visibilityLimit 0.0\n"
     << "}\n";
}

void ThreeDOut::VRMLOutViewpoints(std::ostream& os) const {
  VRMLOutNavigationInfo(os);
  int i = 0;
  // At most six viewpoints are written, taken from the first six cameras in the map's order.
  for (auto it = Cameras_.begin(); it != Cameras_.end() && i < 6; ++it, ++i) {
    const ThreeDOutCamera& c = it->second;
    const Vector3 axis = c.PrincipalPoint - c.Center;
    const Vector3 top = (c.UpperLeft + c.UpperRight) * 0.5 - c.Center;
    // The angle between the optical axis and the ray to the midpoint of the top edge, in radians.
    // With axis (0,0,1) and top (0,-1,1), the cosine is 1/√2 and fov is about 0.785.
    const double fov = std::acos(axis.ScalarProduct(top) / (axis.NormL2() * top.NormL2()));
    // A rotation of π about x turns VRML's default view along −z with +y up into a view along +z
    // with +y down.
    os << "Viewpoint {\n"
       << "  position " << vrml::XYZ(c.Center) << "\n"
       << "  orientation 1 0 0 " << M_PI << "\n"
       << "  fieldOfView " << fov << "\n"
       << "  jump TRUE\n"
       << "  description \"camera P" << i << "\"\n"
       << "}\n";
  }
}

// Rows are written from y = height−1 down to 0, because a PixelTexture image starts at its
// lower-left pixel. Each pixel is one hex number made of its channel bytes, so RGB (255, 0, 16)
// becomes 0xff0010.
void ThreeDOut::VRMLOutPixelTexture_(std::ostream& os, const Image<unsigned char>& texture) {
  const unsigned width = texture.GetWidth(), height = texture.GetHeight();
  const unsigned channels = texture.GetChannelCount();
  const unsigned char* data = texture.GetImageData();
  os << "         PixelTexture { \n"
     << "\t image " << width << " " << height << " " << channels << "\n";
  unsigned long pixel = 0;
  for (unsigned y = height; y-- > 0;) {
    os << " ";
    for (unsigned x = 0; x < width; ++x) {
      os << "0x" << std::hex << std::setfill('0');
      for (unsigned c = 0; c < channels; ++c) {
        // An interleaved image keeps the channels of each pixel together; a planar one stores
        // whole channel planes, so channel c starts at c·height·width.
        const std::size_t at = texture.IsInterleaved()
                                   ? (static_cast<std::size_t>(width) * y + x) * channels + c
                                   : (static_cast<std::size_t>(c) * height + y) * width + x;
        os << std::setw(2) << static_cast<unsigned>(data[at]);
      }
      // The counter runs over the whole image rather than per row, so a break comes after every
      // eighth pixel written.
      if (++pixel % 8 == 0) os << "\n";
      // This resets decimal output and space fill, so that later numbers in the file are not
      // written in hex.
      os << std::dec << std::setfill(' ') << " ";
    }
    os << "\n";
  }
  os << "  } \n";
}

int ThreeDOut::VRMLOutIndexedFaceSets(std::ostream& os) const {
  // Stays 0 unless a texture file fails to save; in that case the later face sets are still
  // written.
  int result = 0;
  for (const auto& [id, set] : IndexedFaceSets_) {
    const std::size_t n = set.Vertices.size();
    // A face set without vertices produces no node at all.
    if (n == 0) continue;
    // A texture of zero bytes means the set is untextured and gets a plain grey material instead.
    const bool textured = set.Texture.GetSizeInBytes() != 0;
    os << "\n"
       << " Transform { scale 1 1 1 \n"
       << "  children [ \n"
       << "Shape {\n"
       << "appearance Appearance { \n";
    if (textured) {
      os << "# enable this line and disable the texture below to see"
         << " an untextured model with normals:\n"
         << "#  material Material {diffuseColor  0.8 0.8 0.8}\n"
         << "# enable this line to see a textured model:\n"
         << "texture  ";
      // Without a file name the pixels are embedded inline. With a name, only the URL is written,
      // and the image is saved to that file when WriteTextureFile is set.
      if (set.TextureFile.empty()) {
        VRMLOutPixelTexture_(os, set.Texture);
      } else {
        os << "         ImageTexture { url \"" << VRMLString(set.TextureFile) << "\"  } \n";
        if (set.WriteTextureFile &&
            ImageIO::Save(set.TextureFile, set.Texture, FF_auto, false, 80) != 0) {
          KOV_ERR("Error writing VRML texture file: " << set.TextureFile);
          result = -1;
        }
      }
    } else {
      os << " material Material {diffuseColor  0.8 0.8 0.8}\n";
    }
    os << " }\n";
    // The name is sanitised; an empty one writes the geometry without a DEF.
    const std::string name = VRMLSafeName(set.Name);
    os << (name.empty() ? " geometry" : " geometry DEF " + name) << " IndexedFaceSet {\n"
       << "    coord Coordinate {\n"
       << "      point [ \n";
    for (std::size_t v = 0; v < n; ++v)
      os << vrml::XYZ(set.Vertices[v]) << (v + 1 < n ? ", \n" : " ]\n");
    os << " }\n";
    if (textured) {
      os << "    texCoord TextureCoordinate {\n"
         << "      point [ ";
      const std::size_t m = set.TexCoords.size();
      for (std::size_t t = 0; t < m; ++t)
        os << set.TexCoords[t].first << " " << set.TexCoords[t].second
           << (t + 1 < m ? ", \n" : " ]\n");
      // With no texture coordinates the loop wrote nothing, so the bracket opened above is closed
      // here instead.
      if (m == 0) os << "]\n";
      os << " }\n";
    } else if (!set.NormalArray.empty()) {
      std::cout << "We HAVE normals, write into vrml !" << std::endl;
      os << "normal Normal {\n"
         << "  vector [ ";
      for (std::size_t v = 0; v + 2 < set.NormalArray.size(); v += 3)
        os << set.NormalArray[v] << " " << set.NormalArray[v + 1] << " " << set.NormalArray[v + 2]
           << ", \n";
      os << "  ]\n"
         << "}\n";
    }
    os << "      coordIndex [ ";
    const std::size_t f = set.Faces.size();
    for (std::size_t k = 0; k < f; ++k) {
      const Vector<int>& face = set.Faces[k];
      // Each face's indices are followed by -1, the VRML face terminator.
      for (int i = 0; i < face.size(); ++i) os << face[i] << ", ";
      os << (k + 1 < f ? " -1,\n" : " -1 ]\n");
    }
    if (f == 0) os << "]\n";
    os << "  }\n"
       << "}\n"
       << " ] \n"
       << "  } \n";
  }
  return result;
}

void ThreeDOut::VRMLOutPoints(std::ostream& os) const {
  switch (Parameters_.PointStyle) {
    case PS_POINT: {
      // Points go into PointSets of at most this many, so 12001 points give groups of 5000, 5000
      // and 2001.
      constexpr std::size_t kGroup = 5000;
      std::vector<const ThreeDOutPoint*> points;
      // Pointers into the map fix one order, so the colour list and the position list of each
      // group line up entry by entry.
      for (const auto& [id, point] : Points_) points.push_back(&point);
      for (std::size_t first = 0; first < points.size(); first += kGroup) {
        const std::size_t last = std::min(points.size(), first + kGroup);
        os << "Shape { \n"
           << "  geometry PointSet {\n"
           << "    color Color {\n"
           << "      color [\n";
        for (std::size_t k = first; k < last; ++k)
          os << "      " << vrml::RGB(points[k]->Color) << (k + 1 < last ? ",\n" : "\n");
        os << "      ]\n"
           << "    }\n"
           << "    coord Coordinate {\n"
           << "      point [\n";
        for (std::size_t k = first; k < last; ++k)
          os << "      " << vrml::Column8(points[k]->Position) << (k + 1 < last ? ",\n" : "\n");
        os << "      ]\n"
           << "    }\n"
           << "  }\n"
           << "}\n";
      }
      break;
    }
    case PS_SPRITE:
      KOV_ERR("PointSprites not yet implemented");
      break;
    case PS_SPHERE:
      // Each point becomes its own sphere of radius PointSize at its position.
      for (const auto& [id, point] : Points_) {
        os << "Transform {\n"
           << "  translation " << vrml::XYZ(point.Position) << "\n"
           << "  children    Shape {\n";
        vrml::WriteDiffuseAppearance(os, point.Color);
        os << "    geometry Sphere  { radius " << Parameters_.PointSize << " }\n"
           << "  }\n"
           << "}\n";
      }
      break;
    case PS_BOX:
      VRMLOutPointsAsBoxes_(os);
      break;
    default:
      break;
  }
}

// All points share one IndexedFaceSet. Point k owns vertices 8k to 8k+7, each in the point's
// colour, and its six quads index from base 8k. With PointSize 2, h is 1, so a point at the origin
// gets the corners (±1, ±1, ±1).
void ThreeDOut::VRMLOutPointsAsBoxes_(std::ostream& os) const {
  const double h = Parameters_.PointSize / 2.0;
  const std::size_t count = Points_.size();
  os << "Shape { \n"
     << "  geometry IndexedFaceSet {\n"
     << "    color Color {\n"
     << "      color [\n";
  std::size_t k = 0;
  for (const auto& [id, point] : Points_) {
    for (int corner = 0; corner < 8; ++corner)
      os << "      " << vrml::RGB(point.Color) << (k + 1 < count || corner < 7 ? ",\n" : "\n");
    ++k;
  }
  os << "      ]\n"
     << "    }\n"
     << "    coord Coordinate {\n"
     << "      point [\n";
  // Corners 0–3 lie at +y and corners 4–7 at −y, which the face table below depends on.
  static const int kCorner[8][3] = {{-1, 1, -1},  {1, 1, -1},  {1, 1, 1},  {-1, 1, 1},
                                    {-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}};
  k = 0;
  for (const auto& [id, point] : Points_) {
    const Vector3& p = point.Position;
    for (int corner = 0; corner < 8; ++corner) {
      const Vector3 c(p[0] + kCorner[corner][0] * h, p[1] + kCorner[corner][1] * h,
                      p[2] + kCorner[corner][2] * h);
      os << "      " << vrml::Column8(c);
      if (corner < 7) os << ",\n";
    }
    os << (k + 1 < count ? ",\n\n" : "\n");
    ++k;
  }
  os << "      ]\n"
     << "    }\n"
     << "    coordIndex [\n";
  static const struct {
    int v[4];
    const char* end;
  } kFaces[6] = {{{0, 1, 2, 3}, ", -1, # top side\n"},  {{7, 6, 5, 4}, ", -1, # bottom side\n"},
                 {{4, 5, 1, 0}, ", -1, # back side\n"}, {{3, 2, 6, 7}, ", -1, # front side\n"},
                 {{0, 3, 7, 4}, ", -1, # left side\n"}, {{2, 1, 5, 6}, ", -1"}};
  // Each point's faces are shifted by its vertex base; the second point (k = 1) has base 8, so its
  // top face is 8, 9, 10, 11.
  for (k = 0; k < count; ++k) {
    const std::size_t b = 8 * k;
    for (const auto& face : kFaces)
      os << "          " << b + face.v[0] << ", " << b + face.v[1] << ", " << b + face.v[2] << ", "
         << b + face.v[3] << face.end;
    os << (k + 1 < count ? ",\n\n" : "\n");
  }
  os << "     ]\n"
     << "     ccw FALSE\n"
     << "     colorPerVertex TRUE\n"
     << "  }\n"
     << "}\n";
}

// A unit sphere is stretched by Scale times EllipsoidScale along axes turned by the scale
// orientation, then moved to Translation. Scale (2,1,1) with EllipsoidScale 3 gives semi-axes 6, 3
// and 3. Camera ellipsoids use the same node with the camera's colour.
void ThreeDOut::VRMLOutEllipsoidNode_(std::ostream& os, const ThreeDOutEllipsoid& e,
                                      const ColorRGBA& colour) const {
  const double s = Parameters_.EllipsoidScale;
  os << "Transform {\n"
     << "  scaleOrientation " << vrml::XYZ(e.RotationAxis) << " " << e.RotationAngle << " \n"
     << "  scale " << e.Scale[0] * s << " " << e.Scale[1] * s << " " << e.Scale[2] * s << "\n"
     << "  translation " << vrml::XYZ(e.Translation) << "\n"
     << "  children Shape {\n";
  vrml::WriteDiffuseAppearance(os, colour);
  os << "    geometry Sphere  { radius 1.0 }\n"
     << "  }\n"
     << "}\n";
}

void ThreeDOut::VRMLOutEllipsoids(std::ostream& os) const {
  for (const auto& [id, e] : Ellipsoids_) VRMLOutEllipsoidNode_(os, e, e.Color);
}

int ThreeDOut::VRMLOutLines(std::ostream& os) const {
  // With lines off, nothing is written and the result is 0. Only LineStyle 0 is written; any other
  // style writes no lines and returns -1.
  if (!Parameters_.DrawLines) return 0;
  if (Parameters_.LineStyle != 0) {
    KOV_ERR("Unsupported LineStyle, line drawing disabled.");
    return -1;
  }
  for (const auto& [id, line] : Lines_) {
    // Each line is its own two-point shape, coloured by emission, with its transparency taken from
    // the colour's alpha.
    os << "\n"
       << "  Shape {\n"
       << "    appearance Appearance { \n"
       << "\t    material Material { \n"
       << "\t      transparency      " << vrml::Transparency(line.Color) << "\n"
       << "\t      emissiveColor " << vrml::RGB(line.Color) << "}}\n"
       << "         geometry IndexedLineSet {\n"
       << "            coord Coordinate {\n"
       << "              point [ \n"
       << "                       " << vrml::XYZ(line.Start) << " , \n"
       << "                       " << vrml::XYZ(line.End) << " ] \n"
       << "            }\n"
       << "              coordIndex [  0, 1, -1 ]\n"
       << "           color Color {\n"
       << "              color [  " << vrml::RGB(line.Color) << " ]\n"
       << "           } \n"
       << "           colorPerVertex FALSE \n"
       << "  }\n"
       << "\n"
       << "   }\n";
  }
  return 0;
}

void ThreeDOut::VRMLOutImages(std::ostream& os) const {
  for (const auto& [id, image] : Images_) {
    const Vector3& UL = image.UpperLeft;
    const Vector3& UR = image.UpperRight;
    const Vector3& LL = image.LowerLeft;
    const Vector3& LR = image.LowerRight;
    // The centre of the four corners; the label, the billboard and the grid vertices are all
    // placed relative to it.
    const Vector3 m = (UL + UR + LL + LR) * 0.25;
    os << " Transform {  \n"
       << "  translation  " << vrml::XYZ(m) << "\n"
       << "  children         [ \n";
    // The label is a Text node, turned about x so that it lies in the xz plane.
    if (!image.Name.empty()) {
      os << " Transform {  \n"
         << " rotation         1 0 0 -1.57  # [-1,1],(-,) \n"
         << "  children         [ \n"
         << "Shape {\n"
         << " geometry Text { \n"
         << " string    \"" << VRMLString(image.Name) << "\" \n"
         << " } #end text \n"
         << "}\n"
         << "] # end transform children \n"
         << " } #end tranform  \n";
    }
    // The crossed diagonals give the image's normal, and that normal is parallel to y only when
    // the image lies in the xz plane. A failed check only logs an error; the billboard is still
    // written.
    if (image.Billboard) {
      const Vector3 d1 = UL - LR, d2 = LL - UR;
      bool inPlane = false;
      if (d1.NormL2() > DBL_EPSILON && d2.NormL2() > DBL_EPSILON) {
        Vector3 n, off;
        (d1 / d1.NormL2()).CrossProduct(d2 / d2.NormL2(), n);
        n.CrossProduct(Vector3(0.0, 1.0, 0.0), off);
        inPlane = off.NormL2() <= 1e-8;
      }
      if (!inPlane) KOV_ERR("Billboard must lie in xz plane !!!");
      os << "\n"
         << "Billboard { \n"
         << "  axisOfRotation 0 0 0 \n"
         << "  children       [\n";
    }
    // The w by h region sizes the vertex grid: (w+1)·(h+1) vertices, with one cell for each pixel.
    unsigned ulx, uly, w, h;
    image.Texture.GetROICorners(ulx, uly, w, h);
    os << "\n"
       << "Shape {\n"
       << (image.Name.empty() ? "  geometry IndexedFaceSet {\n"
                              : "         geometry DEF " + image.Name + " IndexedFaceSet {\n")
       << "    coord Coordinate {\n"
       << "      point [ \n";
    // A one-pixel side has no second pixel centre to stretch to; it spans one pixel instead.
    const double sw = w > 1 ? w - 1.0 : 1.0, sh = h > 1 ? h - 1.0 : 1.0;
    for (unsigned j = 0; j <= h; ++j) {
      for (unsigned i = 0; i <= w; ++i) {
        // Vertex i sits at s = (i − 0.5)/(w − 1), which puts pixel centres 0 and w−1 on the left
        // and right corners. For w = 3, s is −0.25, 0.25, 0.75 and 1.25. The point is a bilinear
        // blend of the four corners.
        const double s = (i - 0.5) / sw, t = (j - 0.5) / sh;
        const Vector3 P = UL + (UR - UL) * s + ((LL - UL) * (1.0 - s) + (LR - UR) * s) * t;
        os << "        " << vrml::XYZ(P - m) << ",\n";
      }
    }
    os << "      ]\n"
       << "    }\n"
       << "    coordIndex [\n";
    // Faces go x-major, y inner, the same order as the colours below, because with colorPerVertex
    // FALSE face k takes colour k.
    for (unsigned x = 0; x < w; ++x)
      for (unsigned y = 0; y < h; ++y) {
        // Cell (x, y) starts at vertex a = y(w+1)+x; for w = 2, cell (1, 0) is the quad 1, 2, 4,
        // 3.
        const unsigned a = y * (w + 1) + x;
        os << "      " << a << ","
           << "      " << a + 1 << ","
           << "      " << a + w + 2 << ","
           << "      " << a + w + 1 << ", -1\n";
      }
    os << "    ]\n"
       << "    color Color {\n"
       << "      color [ \n";
    const Image<unsigned char>& texture = image.Texture;
    const unsigned channels = texture.GetChannelCount();
    // For a channel count other than 1 or 3, an error is logged for each pixel and the previous
    // colour, white at first, is repeated.
    double r = 1.0, g = 1.0, b = 1.0;
    for (unsigned x = 0; x < w; ++x)
      for (unsigned y = 0; y < h; ++y) {
        if (channels == 1) {
          r = g = b = texture.PixelValue<unsigned char>(x, y, 0) / 255.0;
        } else if (channels == 3) {
          r = texture.PixelValue<unsigned char>(x, y, 0) / 255.0;
          g = texture.PixelValue<unsigned char>(x, y, 1) / 255.0;
          b = texture.PixelValue<unsigned char>(x, y, 2) / 255.0;
        } else {
          KOV_ERR("Not grey or rgb, cannot display !");
        }
        os << " " << r << " " << g << " " << b << " ,\n";
      }
    os << "      ]\n"
       << "    }\n"
       << "    colorPerVertex    FALSE \n"
       << "  } # end IndexedFaceSet\n"
       << "\n"
       << "} # end shape\n";
    if (image.Billboard)
      os << " ] # end child of billboard \n"
         << "} # end billboard \n";
    os << "] # end transform children \n"
       << " } #end transform  \n";
  }
}

}  // namespace TARV
