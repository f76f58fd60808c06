/*
 * Fills one ordered map per element kind and stores, next to each record, the data its output
 * needs: camera figures derived from the projection matrix, a zero-padded power-of-two texture for
 * each image, and flat float arrays and a bounding box for each face set. Every add except the
 * face sets goes through File, which takes the kind's counter as the identifier. GetBoundingBox,
 * GetCenterOfPoints and Translate walk the maps afterwards. Translate must keep a face set's
 * Vertices, VertexArray and box in step, and it drops that set's OpenGL objects.
 */
#include "Utils/ThreeDOut.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "Base/Common/Diagnostics.h"
#include "Base/Geometry/KMatrix.h"

namespace TARV {

namespace {

/// The smallest power of two not below n, 1 for 0.
unsigned PowerOfTwoAtLeast(unsigned n) {
  // Doubles from 1: for 640 it runs 1, 2, …, 512, 1024 and returns 1024, while 512 returns 512
  // itself.
  unsigned p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Grows [min, max] per axis to take in [low, high]; starting from min = +DBL_MAX and max =
// −DBL_MAX, the first call copies its input.
void Widen(const Vector3& low, const Vector3& high, Vector3& min, Vector3& max) {
  for (int i = 0; i < 3; ++i) {
    if (low[i] < min[i]) min[i] = low[i];
    if (high[i] > max[i]) max[i] = high[i];
  }
}

void Widen(const Vector3& p, Vector3& min, Vector3& max) {
  Widen(p, p, min, max);
}

void WidenByEllipsoid(const ThreeDOutEllipsoid& e, Vector3& min, Vector3& max) {
  // The largest semi-axis is used as a radius on every axis, so the box holds the ellipsoid
  // whatever its rotation.
  const double r = std::max({e.Scale[0], e.Scale[1], e.Scale[2]});
  const Vector3 half(r, r, r);
  Widen(e.Translation - half, e.Translation + half, min, max);
}

template <class Record>
unsigned File(std::map<unsigned, Record>& map, unsigned& counter, Record record) {
  // Post-increment: the record is filed under the old value, so a kind's first element gets 0 and
  // the counter always names the next free identifier.
  const unsigned id = counter++;
  map[id] = std::move(record);
  return id;
}

}  // namespace

ThreeDOut::ThreeDOut(const ThreeDOutParameters& parameters) : Parameters_(parameters) {}

unsigned ThreeDOut::AddPMatrix(const PMatrix& P, const unsigned& width, const unsigned& height,
                               const ColorRGBA& colour, const double& scale,
                               const std::string& name) {
  KMatrix K;
  Matrix3x3<double> R(MatrixZero);
  Vector3 C(0.0, 0.0, 0.0), A(0.0, 0.0, 0.0);
  // K, R, centre C and viewing direction A, the inputs of the back-projection formula used below.
  P.GetK(K);
  P.GetR(R);
  P.GetC(C);
  P.GetA(A);

  ThreeDOutCamera camera;
  camera.Center = C;
  Matrix3x3<double> M;
  // A non-zero return means K Rᵀ has no inverse; every figure point then collapses onto C, so the
  // camera is still filed and drawn as a point.
  if ((K * R.Transpose()).GetInverse(M) != 0) {
    KOV_ERR("error computing iKRt.");
    camera.UpperLeft = camera.UpperRight = camera.LowerLeft = camera.LowerRight =
        camera.PrincipalPoint = C;
  } else {
    const auto onImagePlane = [&](double x, double y) {
      const Vector3 d = M * Vector3(x, y, 1.0);
      // Scales the ray so that its depth along A equals scale: a d with A·d = 2 and scale 1 gives
      // C + d/2.
      return C + d * (scale / A.ScalarProduct(d));
    };
    // The corners are the last pixel column and row: a 640 × 480 image uses x = 639 and y = 479.
    const double right = static_cast<double>(width - 1);
    const double bottom = static_cast<double>(height - 1);
    camera.UpperLeft = onImagePlane(0.0, 0.0);
    camera.UpperRight = onImagePlane(right, 0.0);
    camera.LowerRight = onImagePlane(right, bottom);
    camera.LowerLeft = onImagePlane(0.0, bottom);
    // K[0][2] and K[1][2] are the principal point's pixel coordinates, so this point lies on the
    // optical axis.
    camera.PrincipalPoint = onImagePlane(K[0][2], K[1][2]);
  }
  // The second column of R is the camera's y axis, which points down the image; the minus sign
  // turns it up, at half the scale.
  camera.Up = Vector3(R[0][1], R[1][1], R[2][1]) * (-0.5 * scale);
  camera.Color = colour;
  // Names are made VRML-safe when stored, so every writer can emit them as they stand.
  camera.Name = VRMLSafeName(name);
  return File(Cameras_, NextCamera_, std::move(camera));
}

unsigned ThreeDOut::AddImage(const Vector3& upperLeft, const Vector3& upperRight,
                             const Vector3& lowerLeft, const Vector3& lowerRight, unsigned width,
                             unsigned height, const unsigned char* pixels, unsigned channels,
                             const std::string& name, bool billboard) {
  ThreeDOutImage image;
  // The sides are rounded up to powers of two, e.g. 640 × 480 becomes 1024 × 512; the ROI marks
  // the width × height block that the pixels fill.
  image.Texture.Init(PowerOfTwoAtLeast(width), PowerOfTwoAtLeast(height), channels);
  image.Texture.SetROICorners(0, 0, width, height);
  // The padding is uploaded to OpenGL with the pixels: it must not be left uninitialised.
  if (!image.Texture.IsEmpty())
    std::memset(image.Texture.GetImageData(), 0, image.Texture.GetSizeInBytes());
  // Rows are copied one at a time because a texture row is the padded width long: source row r
  // starts at r · width · channels bytes, its target at rows[r].
  if (pixels != nullptr && !image.Texture.IsEmpty()) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * channels;
    unsigned char** rows = image.Texture.GetImageDataArray();
    for (unsigned r = 0; r < height; ++r) std::memcpy(rows[r], pixels + r * rowBytes, rowBytes);
  }
  image.UpperLeft = upperLeft;
  image.UpperRight = upperRight;
  image.LowerLeft = lowerLeft;
  image.LowerRight = lowerRight;
  image.Name = VRMLSafeName(name);
  image.Billboard = billboard;
  return File(Images_, NextImage_, std::move(image));
}

unsigned ThreeDOut::AddLine(const Vector3& start, const Vector3& end, const ColorRGBA& colour) {
  // Each kind counts on its own, so a line and a point can share an identifier.
  return File(Lines_, NextLine_, ThreeDOutLine{start, end, colour});
}

unsigned ThreeDOut::AddPoint(const Vector3& position, const ColorRGBA& colour) {
  return File(Points_, NextPoint_, ThreeDOutPoint{position, colour});
}

unsigned ThreeDOut::AddEllipsoid(const ThreeDOutEllipsoid& ellipsoid) {
  return File(Ellipsoids_, NextEllipsoid_, ellipsoid);
}

unsigned ThreeDOut::AddCameraEllipsoid(const ThreeDOutEllipsoid& ellipsoid) {
  return File(CameraEllipsoids_, NextCameraEllipsoid_, ellipsoid);
}

unsigned ThreeDOut::AddSphericalCamera(const ThreeDOutSphericalCamera& camera) {
  // The argument is copied so that its name can be made safe without changing the caller's record.
  ThreeDOutSphericalCamera record = camera;
  record.Name = VRMLSafeName(camera.Name);
  return File(SphericalCameras_, NextSphericalCamera_, std::move(record));
}

unsigned ThreeDOut::AddIndexedFaceSet(const std::vector<Vector3>& vertices,
                                      const std::vector<Vector<int>>& faces,
                                      const std::vector<std::pair<float, float>>& texCoords,
                                      const std::vector<float>& normals,
                                      const Image<unsigned char>& texture, const std::string& name,
                                      const std::string& textureFile, bool writeTextureFile) {
  // Built in place through operator[] rather than through File, because the record cannot be
  // copied.
  const unsigned id = NextIndexedFaceSet_++;
  ThreeDOutIndexedFaceSet& set = IndexedFaceSets_[id];
  set.Vertices = vertices;
  set.Faces = faces;
  set.TexCoords = texCoords;
  set.Texture = texture;
  set.Name = name;
  set.TextureFile = textureFile;
  set.WriteTextureFile = writeTextureFile;
  // A texture counts only when there are coordinates to map it with.
  set.HasTexture = !texture.IsEmpty() && !texCoords.empty();

  set.BoundingBoxMin = Vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  set.BoundingBoxMax = Vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  for (const Vector3& v : vertices) {
    Widen(v, set.BoundingBoxMin, set.BoundingBoxMax);
    for (int i = 0; i < 3; ++i) set.VertexArray.push_back(static_cast<float>(v[i]));
  }
  // With no vertices the set gets the zero box, which GetBoundingBox then takes in like a point at
  // the origin.
  if (vertices.empty()) set.BoundingBoxMin = set.BoundingBoxMax = Vector3(0.0, 0.0, 0.0);
  // Normals are taken only at exactly three per vertex; any other count leaves NormalArray empty.
  if (normals.size() == 3 * vertices.size()) set.NormalArray = normals;
  for (const auto& uv : texCoords) {
    set.TexCoordArray.push_back(uv.first);
    set.TexCoordArray.push_back(uv.second);
  }
  for (const Vector<int>& face : faces) {
    set.FaceIndices.emplace_back(face.begin(), face.begin() + face.size());
    set.FaceSizes.push_back(face.size());
  }
  set.FaceCount = static_cast<int>(faces.size());
  return id;
}

// Destroying the face sets releases their OpenGL objects. Only the face-set counter restarts, and
// spherical cameras are kept.
void ThreeDOut::Clear() {
  Points_.clear();
  Lines_.clear();
  Ellipsoids_.clear();
  Images_.clear();
  Cameras_.clear();
  IndexedFaceSets_.clear();
  CameraEllipsoids_.clear();
  NextIndexedFaceSet_ = 0;
}

// Spherical cameras are not part of the box. With nothing else added, min would stay +DBL_MAX and
// max −DBL_MAX, so the check below sets both to zero.
void ThreeDOut::GetBoundingBox(Vector3& min, Vector3& max) const {
  min = Vector3(DBL_MAX, DBL_MAX, DBL_MAX);
  max = Vector3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
  for (const auto& [id, point] : Points_) Widen(point.Position, min, max);
  for (const auto& [id, camera] : Cameras_) Widen(camera.Center, min, max);
  for (const auto& [id, set] : IndexedFaceSets_)
    Widen(set.BoundingBoxMin, set.BoundingBoxMax, min, max);
  for (const auto& [id, image] : Images_)
    for (const Vector3* corner :
         {&image.UpperLeft, &image.UpperRight, &image.LowerLeft, &image.LowerRight})
      Widen(*corner, min, max);
  for (const auto& [id, line] : Lines_) {
    Widen(line.Start, min, max);
    Widen(line.End, min, max);
  }
  for (const auto& [id, e] : Ellipsoids_) WidenByEllipsoid(e, min, max);
  for (const auto& [id, e] : CameraEllipsoids_) WidenByEllipsoid(e, min, max);

  if (Cameras_.empty() && Points_.empty() && IndexedFaceSets_.empty() && Lines_.empty() &&
      CameraEllipsoids_.empty() && Ellipsoids_.empty() && Images_.empty()) {
    KOV_ERR("empty bounding box in threedout object");
    min = max = Vector3(0.0, 0.0, 0.0);
  }
}

Vector3 ThreeDOut::GetCenterOfPoints() const {
  if (Points_.empty()) {
    KOV_WARN("The center of points cannot be determined, no points");
    return Vector3(0.0, 0.0, 0.0);
  }
  Vector3 sum(0.0, 0.0, 0.0);
  for (const auto& [id, point] : Points_) sum = sum + point.Position;
  Vector3 centre;
  // Divide writes sum / count into centre: the points (0, 0, 0) and (2, 4, 6) give (1, 2, 3).
  sum.Divide(static_cast<double>(Points_.size()), centre);
  return centre;
}

void ThreeDOut::Translate(const Vector3& offset) {
  for (auto& [id, camera] : Cameras_)
    for (Vector3* p : {&camera.Center, &camera.UpperLeft, &camera.UpperRight, &camera.LowerLeft,
                       &camera.LowerRight, &camera.PrincipalPoint})
      *p = *p + offset;
  for (auto& [id, image] : Images_)
    for (Vector3* p : {&image.UpperLeft, &image.UpperRight, &image.LowerLeft, &image.LowerRight})
      *p = *p + offset;
  for (auto& [id, point] : Points_) point.Position = point.Position + offset;
  for (auto& [id, line] : Lines_) {
    line.Start = line.Start + offset;
    line.End = line.End + offset;
  }
  for (auto& [id, e] : Ellipsoids_) e.Translation = e.Translation + offset;
  for (auto& [id, e] : CameraEllipsoids_) e.Translation = e.Translation + offset;
  for (auto& [id, camera] : SphericalCameras_) camera.Position = camera.Position + offset;
  for (auto& [id, set] : IndexedFaceSets_) {
    set.BoundingBoxMin = set.BoundingBoxMin + offset;
    set.BoundingBoxMax = set.BoundingBoxMax + offset;
    for (std::size_t v = 0; v < set.Vertices.size(); ++v) {
      set.Vertices[v] = set.Vertices[v] + offset;
      // The float array is moved in double and cast back per component; the bound stops at an
      // array shorter than three floats per vertex.
      for (int i = 0; i < 3 && 3 * v + i < set.VertexArray.size(); ++i)
        set.VertexArray[3 * v + i] = static_cast<float>(set.VertexArray[3 * v + i] + offset[i]);
    }
    // The display list holds the old coordinates, so it is released here and rebuilt on the next
    // drawing.
    set.ReleaseOpenGLObjects();
  }
}

}  // namespace TARV
