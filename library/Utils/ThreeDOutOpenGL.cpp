// The OpenGL side of the collector. Face sets compile a display list and a texture on their
// first drawing; they are released here, on the thread whose OpenGL context is current.

#include <GL/gl.h>

#include "Utils/ThreeDOut.h"

namespace TARV {

void ThreeDOutIndexedFaceSet::ReleaseOpenGLObjects() {
  if (ListBuilt && DisplayList != 0) {
    glDeleteLists(DisplayList, 1);
    glDeleteTextures(1, &TextureId);
    DisplayList = 0;
    TextureId = 0;
  }
  ListBuilt = false;
}

}  // namespace TARV
