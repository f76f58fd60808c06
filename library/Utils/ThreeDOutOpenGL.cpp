// The OpenGL side of the collector: immediate-mode drawing of cameras, points, lines, images and
// ellipsoids on every call, and display lists for face sets, compiled on their first drawing
// and released here, on the thread whose OpenGL context is current.

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Base/Common/Diagnostics.h"
#include "Utils/ThreeDOut.h"

namespace TARV {

namespace {

// Factor 180/π; glRotated takes degrees, while EllipsoidTransform gets RotationAngle in radians.
constexpr double kRadToDeg = 57.29577951308232;
// The first camera figure's selection name; each figure drawn by OpenGLOutPMatrices_ takes the
// next name. So three cameras in a wire-frame-and-centre style get names 200000 to 200005.
constexpr GLuint kFirstCameraName = 200000;

/// Byte-aligned pixel rows for the uploads of this file (a 3-channel row of odd width is not a
/// multiple of 4 bytes); the caller's unpack state comes back afterwards.
class BytePackedUpload {
 public:
  // The client pixel-store group is pushed before anything is set, so the destructor's pop returns
  // alignment and row length exactly as the caller had them. A row length of 0 makes each row as
  // wide as the width passed to the upload.
  BytePackedUpload() {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }
  ~BytePackedUpload() { glPopClientAttrib(); }
};

void Vertex(const Vector3& v) {
  glVertex3d(v[0], v[1], v[2]);
}

// Normals go to OpenGL in single precision.
void Normal(const Vector3& n) {
  glNormal3f(static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2]));
}

// Wraps the out-parameter CrossProduct so its result can be used inside an expression.
Vector3 Cross(const Vector3& a, const Vector3& b) {
  Vector3 c;
  a.CrossProduct(b, c);
  return c;
}

/// Places a unit sphere as the ellipsoid under a pushed model-view matrix.
void EllipsoidTransform(const ThreeDOutEllipsoid& e, double scale) {
  // OpenGL applies the last of these calls to vertices first. The unit sphere is therefore scaled
  // per axis, then rotated, then moved to Translation. With scale 2 and Scale (12, 6, 4), the
  // semi-axes are 24, 12 and 8.
  glTranslated(e.Translation[0], e.Translation[1], e.Translation[2]);
  glRotated(e.RotationAngle * kRadToDeg, e.RotationAxis[0], e.RotationAxis[1], e.RotationAxis[2]);
  glScaled(e.Scale[0] * scale, e.Scale[1] * scale, e.Scale[2] * scale);
}

}  // namespace

// Must run while the context that built the list is current. The texture is deleted only together
// with a built, nonzero list. In every case ListBuilt ends false, so the next
// OpenGLOutIndexedFaceSets compiles the set again.
void ThreeDOutIndexedFaceSet::ReleaseOpenGLObjects() {
  if (ListBuilt && DisplayList != 0) {
    glDeleteLists(DisplayList, 1);
    glDeleteTextures(1, &TextureId);
    DisplayList = 0;
    TextureId = 0;
  }
  ListBuilt = false;
}

int ThreeDOut::OpenGLOutPoints() {
  // Sizes under one draw nothing but still return 0; the test shows 0.99 lights no pixel and 1.0
  // lights one. PointSize is a pixel size for PS_POINT and a radius in world units for PS_SPHERE.
  if (Parameters_.PointSize < 1.0) return 0;
  glPointSize(static_cast<float>(Parameters_.PointSize));
  switch (Parameters_.PointStyle) {
    case PS_POINT:
      glBegin(GL_POINTS);
      // The colour is set before its vertex because, inside glBegin/glEnd, glColor applies to the
      // vertices that follow.
      for (const auto& [id, point] : Points_) {
        glColor4ubv(point.Color.data());
        Vertex(point.Position);
      }
      glEnd();
      break;
    case PS_SPRITE:
      // PS_SPRITE and PS_BOX only report and draw nothing, and the method still returns 0.
      KOV_ERR("PointSprites not yet implemented");
      break;
    case PS_BOX:
      KOV_ERR("Points as Box not yet implemented");
      break;
    case PS_SPHERE:
      for (const auto& [id, point] : Points_) {
        const Vector3& p = point.Position;
        // Moving there and back instead of pushing the matrix leaves the model-view matrix at its
        // entry value, up to rounding, after each point.
        glTranslated(p[0], p[1], p[2]);
        glColor4ubv(point.Color.data());
        // 50 stacks and 50 slices for every point, rebuilt in immediate mode on each call.
        OpenGLOutSphere(Parameters_.PointSize, 50, 50);
        glTranslated(-p[0], -p[1], -p[2]);
      }
      break;
    default:
      break;
  }
  return 0;
}

// Draws one quad strip per band of latitude and steps round in slices + 1 steps so each band
// closes. Each vertex is r·u and its normal is the unit direction u, so lighting gets outward unit
// normals without GL_NORMALIZE. With stacks 50, band i = 25 has lat1 = π(25/50 − 0.5) = 0, the
// equator.
void ThreeDOut::OpenGLOutSphere(double radius, int stacks, int slices) {
  for (int i = 0; i <= stacks; ++i) {
    const double lat0 = M_PI * (static_cast<double>(i - 1) / stacks - 0.5);
    const double lat1 = M_PI * (static_cast<double>(i) / stacks - 0.5);
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j <= slices; ++j) {
      const double lambda = 2.0 * M_PI * static_cast<double>(j - 1) / slices;
      for (const double lat : {lat0, lat1}) {
        const float u[3] = {static_cast<float>(std::cos(lambda) * std::cos(lat)),
                            static_cast<float>(std::sin(lambda) * std::cos(lat)),
                            static_cast<float>(std::sin(lat))};
        const float r = static_cast<float>(radius);
        glNormal3f(u[0], u[1], u[2]);
        glVertex3f(r * u[0], r * u[1], r * u[2]);
      }
    }
    glEnd();
  }
}

// Draws every figure in its camera's own colour; OpenGLOutPMatrices_ with useColour true paints
// them all in one given colour.
void ThreeDOut::OpenGLOutPMatrices() {
  OpenGLOutPMatrices_(ColorRGBA{}, false);
}

void ThreeDOut::OpenGLOutPMatrices_(const ColorRGBA& colour, bool useColour) {
  // The texture, culling and normalize enables and the current colour come back at the final pop.
  // The pop on the early return keeps the attribute stack balanced.
  glPushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  // The negated test rejects zero, negative values and NaN alike; the test with scale 0 gets no
  // selection names.
  if (!(Parameters_.CameraScale > 0.0)) {
    glPopAttrib();
    return;
  }
  const double s = Parameters_.CameraScale;
  GLuint name = kFirstCameraName;
  // Every figure is scaled about its own centre and carries the next selection name.
  auto figure = [&](const ThreeDOutCamera& camera, auto&& draw) {
    const Vector3& c = camera.Center;
    glPushMatrix();
    glTranslated(c[0], c[1], c[2]);
    glScaled(s, s, s);
    glTranslated(-c[0], -c[1], -c[2]);
    glPushName(name++);
    draw();
    glPopName();
    glPopMatrix();
  };

  const int style = Parameters_.CameraStyle;
  const bool wireFrame =
      style == CS_WIREFRAME || style == CS_WIREFRAME_CENTER_AXIS || style == CS_WIREFRAME_CENTER;
  if (wireFrame && Parameters_.DrawLines) {
    glDisable(GL_TEXTURE_2D);
    if (useColour) glColor4ubv(colour.data());
    for (const auto& [id, camera] : Cameras_) {
      // Structured bindings cannot be captured by a lambda in C++17, so the init-capture gives the
      // camera a name the lambda can use.
      figure(camera, [&, &camera = camera] {
        // Under useColour the colour was set once before the loop, and nothing in this pass
        // changes it.
        if (!useColour) glColor4ubv(camera.Color.data());
        const Vector3& C = camera.Center;
        // One closed triangle from the centre to each image edge (upper, right, lower, left)
        // traces the pyramid's edges.
        const Vector3* loops[4][2] = {{&camera.UpperRight, &camera.UpperLeft},
                                      {&camera.LowerRight, &camera.UpperRight},
                                      {&camera.LowerLeft, &camera.LowerRight},
                                      {&camera.UpperLeft, &camera.LowerLeft}};
        for (const auto& loop : loops) {
          glBegin(GL_LINE_LOOP);
          Vertex(C);
          Vertex(*loop[0]);
          Vertex(*loop[1]);
          glEnd();
        }
      });
    }
  }
  // Three styles draw the centre point. Only CS_WIREFRAME_CENTER skips the lines to the principal
  // point and along Up. This pass always uses camera.Color, even under useColour.
  const bool centre =
      style == CS_CENTER_AXIS || style == CS_WIREFRAME_CENTER_AXIS || style == CS_WIREFRAME_CENTER;
  if (centre && Parameters_.DrawLines) {
    for (const auto& [id, camera] : Cameras_) {
      figure(camera, [&, &camera = camera] {
        glColor4ubv(camera.Color.data());
        const Vector3& C = camera.Center;
        glBegin(GL_POINTS);
        Vertex(C);
        glEnd();
        if (style != CS_WIREFRAME_CENTER) {
          glBegin(GL_LINES);
          Vertex(C);
          Vertex(camera.PrincipalPoint);
          Vertex(C);
          Vertex(C + camera.Up);
          glEnd();
        }
      });
    }
  }
  // Unlike the two passes above, solid figures do not depend on DrawLines. Clockwise front faces
  // with back culling keep the faces whose projected corners run clockwise.
  if (style == CS_SOLID) {
    glShadeModel(GL_FLAT);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glEnable(GL_NORMALIZE);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 8.0f);
    for (const auto& [id, camera] : Cameras_) {
      figure(camera, [&, &camera = camera] {
        const ColorRGBA& c = useColour ? colour : camera.Color;
        glColor4ubv(c.data());
        // Diffuse is 90% and ambient 20% of the colour; a camera with red 255 gets diffuse 0.9 and
        // ambient 0.2 in red. glColor sets the colour again, so the figure has it whether or not
        // the caller has lighting on.
        const float r = c[0] / 255.0f, g = c[1] / 255.0f, b = c[2] / 255.0f;
        const float diffuse[4] = {0.9f * r, 0.9f * g, 0.9f * b, 1.0f};
        const float ambient[4] = {0.2f * r, 0.2f * g, 0.2f * b, 1.0f};
        glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
        const Vector3 &C = camera.Center, &UL = camera.UpperLeft, &UR = camera.UpperRight,
                      &LL = camera.LowerLeft, &LR = camera.LowerRight;
        auto polygon = [](const Vector3& normal, std::initializer_list<const Vector3*> corners) {
          Normal(normal);
          glBegin(GL_POLYGON);
          for (const Vector3* v : corners) Vertex(*v);
          glEnd();
        };
        // Each side is the centre and two adjacent corners. Its normal is the cross product of the
        // edges from C, and GL_NORMALIZE scales it to unit length.
        polygon(Cross(UL - C, UR - C), {&C, &UL, &UR});
        polygon(Cross(LR - C, UR - C), {&C, &UR, &LR});
        polygon(Cross(LL - C, LR - C), {&C, &LR, &LL});
        polygon(Cross(LL - C, UL - C), {&C, &LL, &UL});
        polygon(Cross(LR - C, UR - C), {&UL, &LR, &UR, &UL, &LL, &LR});
      });
    }
  } else if (style > CS_NONE) {
    KOV_ERR("unknown camera drawing style " << style);
  }

  // Drawn for every style, even one just reported, but outside figure, so CameraScale does not
  // apply. One quadric serves all spheres and is freed afterwards.
  if (Parameters_.DrawCameraEllipsoids) {
    GLUquadric* quadric = gluNewQuadric();
    for (const auto& [id, e] : CameraEllipsoids_) {
      glPushMatrix();
      EllipsoidTransform(e, Parameters_.EllipsoidScale);
      glColor4ubv(e.Color.data());
      gluSphere(quadric, 1.0, 20, 20);
      glPopMatrix();
    }
    gluDeleteQuadric(quadric);
  }
  glPopAttrib();
}

// One texture object is re-uploaded for each image and deleted at the end, so no OpenGL object
// outlives the call.
void ThreeDOut::OpenGLOutImages(const bool& disableBlending) {
  if (Images_.empty()) return;
  // GL_TEXTURE_BIT covers the binding and environment mode; the test checks that texturing is off
  // again afterwards.
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_CURRENT_BIT);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  // GL_REPLACE takes the texel colour as it is, ignoring the current colour.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  // Without blending, image pixels overwrite whatever lies behind them.
  if (disableBlending) glDisable(GL_BLEND);
  for (const auto& [id, image] : Images_) {
    const Image<unsigned char>& t = image.Texture;
    if (t.IsEmpty()) continue;
    // W and H are the full, padded texture, while w and h from the ROI are the image's own size.
    // So w/W and h/H keep the padding off the quad: a 5 × 3 image in an 8 × 4 texture reaches s =
    // 0.625 and t = 0.75.
    const double W = t.GetWidth(), H = t.GetHeight();
    unsigned ulx = 0, uly = 0, w = 0, h = 0;
    t.GetROICorners(ulx, uly, w, h);
    // Three channels upload as colour; any other count uploads as one byte per pixel of luminance.
    const GLenum format = t.GetChannelCount() == 3 ? GL_RGB : GL_LUMINANCE;
    {
      // The block ends the guard right after the upload, so the caller's unpack alignment is back
      // before drawing.
      BytePackedUpload packing;
      glTexImage2D(GL_TEXTURE_2D, 0, format, t.GetWidth(), t.GetHeight(), 0, format,
                   GL_UNSIGNED_BYTE, t.GetImageData());
    }
    glBegin(GL_QUADS);
    // Texture row 0 lies on UpperLeft, so t grows down the image.
    glTexCoord2d(0.0, 0.0);
    Vertex(image.UpperLeft);
    glTexCoord2d(0.0, h / H);
    Vertex(image.LowerLeft);
    glTexCoord2d(w / W, h / H);
    Vertex(image.LowerRight);
    glTexCoord2d(w / W, 0.0);
    Vertex(image.UpperRight);
    glEnd();
  }
  glDeleteTextures(1, &texture);
  glPopAttrib();
}

void ThreeDOut::OpenGLOutLines() {
  if (!Parameters_.DrawLines) return;
  // Only the enables are saved; the current colour stays at the last line's colour.
  glPushAttrib(GL_ENABLE_BIT);
  glDisable(GL_TEXTURE_2D);
  for (const auto& [id, line] : Lines_) {
    glColor4ubv(line.Color.data());
    glBegin(GL_LINE_LOOP);
    Vertex(line.Start);
    Vertex(line.End);
    glEnd();
  }
  glPopAttrib();
}

// Lights the ellipsoids with lights 4 to 6 alone: lights 0 to 3 are switched off and lighting is
// switched on. At the end, the lighting enable and lights 0 to 6 are restored from the saved
// flags. Face, culling, material, light-model and shade settings made here are not restored.
void ThreeDOut::OpenGLOutEllipsoids() {
  GLUquadric* quadric = gluNewQuadric();
  // Light positions are transformed by the model-view matrix current at this call; w = 1 makes
  // them point lights.
  const float positions[3][4] = {{1000, 1000, 3000, 1}, {-1000, -1000, 5000, 1}, {0, 0, 4000, 1}};
  for (int i = 0; i < 3; ++i) glLightfv(GL_LIGHT4 + i, GL_POSITION, positions[i]);

  // The flags are read before any change, so the loop at the end can put each one back.
  const bool lighting = glIsEnabled(GL_LIGHTING);
  bool lights[7];
  for (int i = 0; i < 7; ++i) lights[i] = glIsEnabled(GL_LIGHT0 + i);
  if (!lighting) glEnable(GL_LIGHTING);
  for (int i = 0; i < 4; ++i)
    if (lights[i]) glDisable(GL_LIGHT0 + i);
  for (int i = 4; i < 7; ++i)
    if (!lights[i]) glEnable(GL_LIGHT0 + i);

  // Each of lights 4, 5 and 6 gets its own diffuse colour; all three share white specular and grey
  // ambient.
  const float diffuse[3][4] = {{0, 0, 0.6f, 1}, {0.6f, 0, 0, 1}, {0, 0.2f, 0, 1}};
  const float specular[4] = {1, 1, 1, 1}, ambient[4] = {0.2f, 0.2f, 0.2f, 1};
  for (int i = 0; i < 3; ++i) {
    glLightfv(GL_LIGHT4 + i, GL_DIFFUSE, diffuse[i]);
    glLightfv(GL_LIGHT4 + i, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT4 + i, GL_AMBIENT, ambient);
  }
  glFrontFace(GL_CW);
  glCullFace(GL_BACK);
  glEnable(GL_CULL_FACE);
  glEnable(GL_NORMALIZE);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
  // A local viewer takes specular highlights from the real eye direction at each vertex.
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  glShadeModel(GL_SMOOTH);

  for (const auto& [id, e] : Ellipsoids_) {
    // Diffuse and specular both come from the ellipsoid's RGBA, so its colour shows under these
    // lights.
    const float colour[4] = {e.Color[0] / 255.0f, e.Color[1] / 255.0f, e.Color[2] / 255.0f,
                             e.Color[3] / 255.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
    // Selecting the model-view matrix first makes the push and transform land there, whatever mode
    // the caller left.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    EllipsoidTransform(e, Parameters_.EllipsoidScale);
    glColor4ubv(e.Color.data());
    gluSphere(quadric, 1.0, 20, 20);
    glPopMatrix();
  }

  if (!lighting) glDisable(GL_LIGHTING);
  for (int i = 0; i < 7; ++i) {
    if (lights[i])
      glEnable(GL_LIGHT0 + i);
    else
      glDisable(GL_LIGHT0 + i);
  }
  gluDeleteQuadric(quadric);
}

// Compiles each set into a display list on its first drawing; GL_COMPILE_AND_EXECUTE also draws it
// at once. Later calls only replay the list until ReleaseOpenGLObjects clears ListBuilt. The
// texture is uploaded only when a list is compiled.
void ThreeDOut::OpenGLOutIndexedFaceSets() {
  for (auto& [id, set] : IndexedFaceSets_) {
    if (set.ListBuilt) {
      glCallList(set.DisplayList);
      continue;
    }
    if (set.HasTexture) {
      // Works on a copy, so set.Texture is unchanged. The copy is flipped and padded to
      // power-of-two sizes with zeros. An empty texture becomes a black 16 × 16 RGB placeholder.
      Image<unsigned char> texture(set.Texture);
      if (!texture.IsEmpty()) {
        texture.Flip();
        texture.PadToPowerOfTwo(0);
      } else {
        texture.Init(16, 16, 3);
        std::memset(texture.GetImageData(), 0, texture.GetSizeInBytes());
      }
      // Deleting the old id before generating a new one keeps a rebuild from piling up textures;
      // OpenGL ignores the name 0.
      glDeleteTextures(1, &set.TextureId);
      glGenTextures(1, &set.TextureId);
      glBindTexture(GL_TEXTURE_2D, set.TextureId);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      GLenum format = GL_RGB;
      // Four channels upload as RGBA with alpha blending. The blend enable is made outside any
      // pushed attribute, so it is still on after the call.
      if (texture.GetChannelCount() == 4) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        format = GL_RGBA;
      } else if (texture.GetChannelCount() != 3) {
        KOV_ERR("unsupported color model.");
        KOV_ABORT;
      }
      BytePackedUpload packing;
      // With the extension, a mipmapped minifying filter is chosen and GL_GENERATE_MIPMAP is set
      // before the level-0 upload below.
      if (GLEW_EXT_framebuffer_object) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, texture.GetWidth(), texture.GetHeight(), 0, format,
                     GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
      } else {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      }
      glTexImage2D(GL_TEXTURE_2D, 0, format, texture.GetWidth(), texture.GetHeight(), 0, format,
                   GL_UNSIGNED_BYTE, texture.GetImageData());
    }

    // Releases any previous list before a new name is taken, so a rebuild does not keep old lists.
    glDeleteLists(set.DisplayList, 1);
    set.DisplayList = glGenLists(1);
    // Client-state calls run at once rather than being compiled, and glDrawElements reads the
    // arrays while compiling. The list therefore holds its own copy of the geometry.
    glNewList(set.DisplayList, GL_COMPILE_AND_EXECUTE);
    // An array is enabled only when it covers every vertex: OpenGL would read past it.
    const std::size_t vertices = set.VertexArray.size() / 3;
    // Textured sets draw with texture coordinates; untextured sets draw with normals and one grey
    // light 0. The lighting and light 0 enables lie outside any pushed attribute.
    if (set.HasTexture) {
      glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
      glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
      glVertexPointer(3, GL_FLOAT, 0, set.VertexArray.data());
      glTexCoordPointer(2, GL_FLOAT, 0, set.TexCoordArray.data());
      glEnable(GL_TEXTURE_2D);
      glEnableClientState(GL_VERTEX_ARRAY);
      // A set of 4 vertices needs 8 texture floats; an empty TexCoordArray leaves texture
      // coordinates off.
      if (set.TexCoordArray.size() / 2 >= vertices) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glBindTexture(GL_TEXTURE_2D, set.TextureId);
    } else {
      glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
      glVertexPointer(3, GL_FLOAT, 0, set.VertexArray.data());
      glNormalPointer(GL_FLOAT, 0, set.NormalArray.data());
      glDisable(GL_TEXTURE_2D);
      glEnableClientState(GL_VERTEX_ARRAY);
      if (set.NormalArray.size() / 3 >= vertices) glEnableClientState(GL_NORMAL_ARRAY);
      glEnable(GL_LIGHTING);
      glEnable(GL_LIGHT0);
      const float position[4] = {1000000, 1000000, 100000000, 1};
      const float none[4] = {0, 0, 0, 0}, grey[4] = {0.8f, 0.8f, 0.8f, 1};
      glLightfv(GL_LIGHT0, GL_POSITION, position);
      glLightfv(GL_LIGHT0, GL_AMBIENT, none);
      glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
      glLightfv(GL_LIGHT0, GL_SPECULAR, grey);
      glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
    }
    // FacePrimitive is the primitive mode for every face, e.g. GL_QUADS for four-index faces in
    // the test.
    const GLenum mode = static_cast<GLenum>(Parameters_.FacePrimitive);
    // FaceSizes holds each face's index count and FaceIndices its indices, for FaceCount faces.
    // One multi-draw call replaces the per-face loop when available.
    if (GLEW_VERSION_1_4 && glMultiDrawElements != nullptr) {
      std::vector<const void*> indices;
      for (const auto& face : set.FaceIndices) indices.push_back(face.data());
      glMultiDrawElements(mode, set.FaceSizes.data(), GL_UNSIGNED_INT, indices.data(),
                          set.FaceCount);
    } else {
      for (int f = 0; f < set.FaceCount; ++f)
        glDrawElements(mode, set.FaceSizes[f], GL_UNSIGNED_INT, set.FaceIndices[f].data());
    }
    // Each pop mirrors the pushes of its branch.
    if (set.HasTexture) {
      glPopClientAttrib();
      glPopAttrib();
    } else {
      glPopClientAttrib();
    }
    glEndList();
    set.ListBuilt = true;
  }
}

// Draws x, y and z from the origin with length L, in red, green and blue. Nothing is drawn for L ≤
// 0 or NaN. Texturing and lighting stay disabled and the line width stays at 2 afterwards.
void ThreeDOut::OpenGLOutWorldCoordinateSystem() {
  const double L = Parameters_.WorldCoordinateSystemSize;
  if (!(L > 0.0)) return;
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glLineWidth(2.0f);
  const double axes[3][3] = {{L, 0, 0}, {0, L, 0}, {0, 0, L}};
  for (int a = 0; a < 3; ++a) {
    glColor4f(a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f, 0.0f);
    glBegin(GL_LINES);
    glVertex3d(0.0, 0.0, 0.0);
    glVertex3dv(axes[a]);
    glEnd();
  }
}

}  // namespace TARV
