#pragma once
// ThreeDOut: a collector of the 3-D objects of a scene (cameras given by projection matrices,
// images shown as quads in space, points, lines, ellipsoids, indexed face sets and spherical
// cameras) that writes them as a VRML 2.0 file for any VRML browser.
//
// Every element kind lives in its own ordered map from an identifier to the record; an add
// operation files the record under the kind's counter and increments it, so identifiers are
// never reused and every output visits a kind in the order the elements were added. Clear()
// empties the maps but keeps the counters of cameras, images and lines running.
//
// A camera is kept as the figure it is drawn as: its centre C and the back-projections of the
// four image corners and of the principal point onto the plane at distance `scale` in front of
// it. With M = (K Rᵀ)⁻¹ a pixel (x, y) has the ray d = M (x, y, 1)ᵀ whose depth along the unit
// viewing direction A is A·d, hence the point C + d · scale / (A·d).
//
// Names become VRML node names (DEF) and label strings. They are made safe when stored
// (VRMLSafeName), and strings are escaped when written (VRMLString), so that no camera or image
// name can end a string early or add nodes to the file.
//
// The VRML writer is in ThreeDOutVRML.cpp and ThreeDOutVRMLFigures.cpp; the OpenGL output in
// ThreeDOutOpenGL.cpp. The OpenGL operations draw into whatever context is current, in world
// coordinates under the caller's model-view matrix, and neither project nor clear. Camera
// figures carry the selection names 200000, 200001, ... in drawing order, so that a pick in
// GL_SELECT mode tells which figure was hit.

#include <array>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Base/Image/Image.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector3.h"
#include "Geometry/PMatrix.h"

namespace TARV {

/// R, G, B, A bytes; A = 255 is opaque.
using ColorRGBA = std::array<unsigned char, 4>;
/// R, G, B bytes.
using ColorRGB = std::array<unsigned char, 3>;

enum ThreeDOutPointStyle { PS_POINT = 0, PS_SPRITE = 1, PS_SPHERE = 2, PS_BOX = 3 };

enum ThreeDOutCameraStyle {
  CS_WIREFRAME = 0,
  CS_SOLID = 1,
  CS_CENTER_AXIS = 2,
  CS_WIREFRAME_CENTER_AXIS = 3,
  CS_WIREFRAME_CENTER = 4,
  CS_NONE = 5
};

/// Drawing parameters, copied into a collector when it is built.
struct ThreeDOutParameters {
  ThreeDOutParameters() = default;

  int PointStyle = PS_POINT;
  int CameraStyle = CS_WIREFRAME;
  /// 0 is the only style; VRML output reports any other.
  int LineStyle = 0;
  bool DrawCameraEllipsoids = false;
  /// OpenGL point size in pixels; radius of point spheres; edge of point cubes.
  double PointSize = 0.1;
  /// Camera figures are scaled by it about the camera centre.
  double CameraScale = 1.0;
  /// Output lines and wire-frame cameras.
  bool DrawLines = true;
  /// Factor on the semi-axes of every ellipsoid when it is output.
  double EllipsoidScale = 1.0;
  /// Length of the world axes; none when not above 0.
  double WorldCoordinateSystemSize = -1.0;
  /// OpenGL primitive of the faces of indexed face sets (GL_POLYGON).
  int FacePrimitive = 9;
};

struct ThreeDOutCamera {
  Vector3 Center;
  /// Back-projections of the pixels (0, 0), (w − 1, 0), (0, h − 1), (w − 1, h − 1).
  Vector3 UpperLeft, UpperRight, LowerLeft, LowerRight;
  /// Back-projection of the principal point: the point on the optical axis.
  Vector3 PrincipalPoint;
  /// −0.5 · scale · (second column of R): the camera's up direction, half the scale long.
  Vector3 Up;
  ColorRGBA Color{};
  std::string Name;
};

struct ThreeDOutImage {
  /// Pixel (0, 0) belongs to UpperLeft, the first row runs to UpperRight.
  Vector3 UpperLeft, UpperRight, LowerLeft, LowerRight;
  /// Power-of-two sized; the given pixels fill its upper-left part, which its ROI marks.
  Image<unsigned char> Texture;
  bool Billboard = false;
  std::string Name;
};

struct ThreeDOutPoint {
  Vector3 Position;
  ColorRGBA Color{};
};

struct ThreeDOutLine {
  Vector3 Start, End;
  ColorRGBA Color{};
};

/// A unit sphere scaled by Scale along axes rotated by RotationAngle about RotationAxis, centred
/// at Translation.
struct ThreeDOutEllipsoid {
  Vector3 RotationAxis{0.0, 0.0, 1.0};
  double RotationAngle = 0.0;
  Vector3 Scale{1.0, 1.0, 1.0};
  Vector3 Translation{0.0, 0.0, 0.0};
  ColorRGBA Color{};
};

/// A polygon mesh, optionally textured. The lists are what VRML writes; the arrays are the same
/// data laid out for OpenGL vertex arrays, and the display list and texture the OpenGL objects
/// built from them on first drawing, which the record releases when it goes.
struct ThreeDOutIndexedFaceSet {
  ThreeDOutIndexedFaceSet() = default;
  ThreeDOutIndexedFaceSet(const ThreeDOutIndexedFaceSet&) = delete;
  ThreeDOutIndexedFaceSet& operator=(const ThreeDOutIndexedFaceSet&) = delete;
  ~ThreeDOutIndexedFaceSet() { ReleaseOpenGLObjects(); }

  /// Deletes the display list and the texture when they were built; ListBuilt is cleared.
  void ReleaseOpenGLObjects();

  Image<unsigned char> Texture;
  std::vector<Vector3> Vertices;
  std::vector<std::pair<float, float>> TexCoords;
  std::vector<Vector<int>> Faces;
  std::string Name;
  /// Empty: the texture is written into the VRML file itself.
  std::string TextureFile;
  bool WriteTextureFile = false;
  Vector3 BoundingBoxMin{0.0, 0.0, 0.0}, BoundingBoxMax{0.0, 0.0, 0.0};
  bool HasTexture = false;

  int FaceCount = 0;
  bool ListBuilt = false;
  unsigned DisplayList = 0;
  unsigned TextureId = 0;
  std::vector<float> VertexArray;    ///< 3 per vertex
  std::vector<float> NormalArray;    ///< 3 per vertex, or empty
  std::vector<float> TexCoordArray;  ///< 2 per vertex
  std::vector<std::vector<int>> FaceIndices;
  std::vector<int> FaceSizes;
};

/// A wide-angle camera drawn as a fan of frusta (FigureType 0) or cones (1) about its position.
struct ThreeDOutSphericalCamera {
  Vector3 Position{0.0, 0.0, 0.0};
  Vector3 RotationAxis{0.0, 0.0, 1.0};
  /// Also the opening angle of the figure.
  double RotationAngle = 0.0;
  /// Width over height of the frusta.
  double Aspect = 1.0;
  /// Distance of the figure's corners from the centre.
  double Size = 1.0;
  int FigureType = 0;
  double Scale = 1.0;
  ColorRGB Color{};
  std::string Name;
};

class ThreeDOut {
 public:
  explicit ThreeDOut(const ThreeDOutParameters& parameters = ThreeDOutParameters());
  ThreeDOut(const ThreeDOut&) = delete;
  ThreeDOut& operator=(const ThreeDOut&) = delete;
  ~ThreeDOut() = default;

  /// A camera; its figure lies in the plane at distance `scale` in front of it. The camera is
  /// added even when K Rᵀ cannot be inverted (reported; its image-plane points are then C).
  unsigned AddPMatrix(const PMatrix& P, const unsigned& width, const unsigned& height,
                      const ColorRGBA& colour, const double& scale, const std::string& name);
  /// An image quad; `pixels` holds height rows of width × channels bytes, top row first.
  unsigned AddImage(const Vector3& upperLeft, const Vector3& upperRight, const Vector3& lowerLeft,
                    const Vector3& lowerRight, unsigned width, unsigned height,
                    const unsigned char* pixels, unsigned channels, const std::string& name,
                    bool billboard);
  unsigned AddLine(const Vector3& start, const Vector3& end, const ColorRGBA& colour);
  unsigned AddPoint(const Vector3& position, const ColorRGBA& colour);
  unsigned AddEllipsoid(const ThreeDOutEllipsoid& ellipsoid);
  /// Output with every camera, in that camera's colour, while DrawCameraEllipsoids is set.
  unsigned AddCameraEllipsoid(const ThreeDOutEllipsoid& ellipsoid);
  /// Faces index into the vertices; texture coordinates, one per vertex, and normals, three
  /// per vertex, may be empty. The OpenGL arrays and the bounding box are filled from them.
  unsigned AddIndexedFaceSet(const std::vector<Vector3>& vertices,
                             const std::vector<Vector<int>>& faces,
                             const std::vector<std::pair<float, float>>& texCoords,
                             const std::vector<float>& normals, const Image<unsigned char>& texture,
                             const std::string& name,
                             const std::string& textureFile = std::string(),
                             bool writeTextureFile = false);
  unsigned AddSphericalCamera(const ThreeDOutSphericalCamera& camera);

  void SetDrawCameraEllipsoids(bool draw) { Parameters_.DrawCameraEllipsoids = draw; }
  /// Navigation header and viewpoints in VRML files.
  void SetWriteViewpoints(bool write) { WriteViewpoints_ = write; }
  const ThreeDOutParameters& GetParameters() const { return Parameters_; }

  /// Empties everything but the spherical cameras; only the face-set counter restarts.
  void Clear();
  /// The axis-aligned box of points, camera centres, face sets, images, lines and ellipsoids
  /// (centre ± largest semi-axis); the zero box, reported, when there is nothing.
  void GetBoundingBox(Vector3& min, Vector3& max) const;
  /// The mean point position; the zero vector, with a warning, without points.
  Vector3 GetCenterOfPoints() const;
  /// Moves every element; face sets drop their OpenGL objects to be rebuilt at the new place.
  void Translate(const Vector3& offset);

  const std::map<unsigned, ThreeDOutCamera>& GetCameras() const { return Cameras_; }
  const std::map<unsigned, ThreeDOutImage>& GetImages() const { return Images_; }

  // VRML output (ThreeDOutVRML.cpp).

  /// Writes the whole scene, replacing the file. 0, or -1 when the file cannot be opened or
  /// written (reported).
  int VRMLOut(const std::string& fileName);
  /// A node name: empty stays empty, a leading digit gets "_" in front, every character that a
  /// VRML name cannot hold becomes "_", and a VRML keyword gets "_" in front.
  static std::string VRMLSafeName(const std::string& name);
  /// The text between the quotes of a VRML string: `"` and `\` escaped with `\`.
  static std::string VRMLString(const std::string& text);

  void VRMLOutHeader(std::ostream& os) const;
  void VRMLOutNavigationInfo(std::ostream& os) const;
  void VRMLOutViewpoints(std::ostream& os) const;
  /// 0, or -1 when a texture file could not be saved (reported).
  int VRMLOutIndexedFaceSets(std::ostream& os) const;
  void VRMLOutPoints(std::ostream& os) const;
  void VRMLOutEllipsoids(std::ostream& os) const;
  /// 0, or -1 for an unsupported LineStyle.
  int VRMLOutLines(std::ostream& os) const;
  void VRMLOutImages(std::ostream& os) const;

  // VRML figures of cameras and axes (ThreeDOutVRMLFigures.cpp).

  /// Every camera, followed by the camera ellipsoids when they are drawn. -1 for a camera
  /// style VRML cannot draw.
  int VRMLOutPMatrices(std::ostream& os) const;
  int VRMLOutPMatricesRoutine(std::ostream& os, const ThreeDOutCamera& camera,
                              bool centerAsSphere) const;
  void VRMLOutCameraEllipsoid(std::ostream& os, const ThreeDOutEllipsoid& ellipsoid,
                              const ColorRGBA& cameraColour) const;
  int VRMLOutSphericalCameras(std::ostream& os) const;
  /// A white pyramid with its apex at the origin opening along +z (reversed along −z for an
  /// angle above π), horizontal opening `angle`, corners at distance `size`.
  static void PaintFrustum(std::ostream& os, double size, double transparency, double angle,
                           double aspect, double scale, const std::string& name, bool withLines);
  /// A white cone with its apex at the origin and half opening angle angle / 2.
  static void PaintCone(std::ostream& os, double size, double transparency, double angle,
                        double scale, const std::string& name);
  /// The figure of `angle` and a fan of fainter ones every π/4 below it; returns their count.
  static int PaintFrusta(std::ostream& os, double size, double angle, double aspect, double scale,
                         const std::string& name, bool solid);
  static int PaintCones(std::ostream& os, double size, double angle, double scale,
                        const std::string& name, bool solid);
  /// Three unit axes scaled by `scale`: bodies in (r, g, b), red, green and blue arrow heads.
  static void VRMLOutCoordinateSystem(std::ostream& os, double r, double g, double b, double scale,
                                      const std::string& name);
  void VRMLOutWorldCoordinateSystem(std::ostream& os) const;

  // OpenGL output (ThreeDOutOpenGL.cpp).

  /// Points of PointSize pixels (spheres of that radius for PS_SPHERE); none below 1. 0.
  int OpenGLOutPoints();
  /// Every camera in its own colour.
  void OpenGLOutPMatrices();
  /// The cameras, all in `colour` when useColour is set, and the camera ellipsoids.
  void OpenGLOutPMatrices_(const ColorRGBA& colour, bool useColour);
  /// Textured quads; only each texture's region of interest is mapped.
  void OpenGLOutImages(const bool& disableBlending);
  void OpenGLOutLines();
  /// Lit by lights 4 to 6; lighting and lights 0 to 6 are restored afterwards.
  void OpenGLOutEllipsoids();
  /// Compiles each face set into a display list on its first output and calls it afterwards.
  void OpenGLOutIndexedFaceSets();
  void OpenGLOutWorldCoordinateSystem();
  /// Quad strips around the current origin; the first strip reaches below the south pole.
  static void OpenGLOutSphere(double radius, int stacks, int slices);

 private:
  /// The ellipsoid node in the given colour.
  void VRMLOutEllipsoidNode_(std::ostream& os, const ThreeDOutEllipsoid& ellipsoid,
                             const ColorRGBA& colour) const;
  void VRMLOutPointsAsBoxes_(std::ostream& os) const;
  static void VRMLOutPixelTexture_(std::ostream& os, const Image<unsigned char>& texture);

  ThreeDOutParameters Parameters_;
  bool WriteViewpoints_ = false;

  std::map<unsigned, ThreeDOutCamera> Cameras_;
  std::map<unsigned, ThreeDOutImage> Images_;
  std::map<unsigned, ThreeDOutPoint> Points_;
  std::map<unsigned, ThreeDOutLine> Lines_;
  std::map<unsigned, ThreeDOutEllipsoid> Ellipsoids_;
  std::map<unsigned, ThreeDOutEllipsoid> CameraEllipsoids_;
  std::map<unsigned, ThreeDOutIndexedFaceSet> IndexedFaceSets_;
  std::map<unsigned, ThreeDOutSphericalCamera> SphericalCameras_;

  unsigned NextCamera_ = 0, NextImage_ = 0, NextPoint_ = 0, NextLine_ = 0, NextEllipsoid_ = 0,
           NextCameraEllipsoid_ = 0, NextIndexedFaceSet_ = 0, NextSphericalCamera_ = 0;
};

}  // namespace TARV
