#pragma once
// Numbers of the image file formats that ImageIO recognises by extension and writes.
// They are part of the program's interface (callers pass them to ImageIO::Save); 11 is unused.

namespace TARV {

enum FileFormat : int {
  FF_kov = 0,  ///< native format; also every name without extension
  FF_ppm = 1,  ///< binary portable pixmap (own writer for one-byte images)
  FF_pgm = 2,  ///< binary portable greymap (own writer for one-byte images)
  FF_jpg = 3,
  FF_tif = 4,
  FF_png = 5,
  FF_viff = 6,
  FF_exr = 7,  ///< recognised, never written
  FF_dds = 8,  ///< recognised, never written
  FF_raw = 9,  ///< raw camera format, read only
  FF_bmp = 10,
  FF_pbm = 12,
  FF_real32 = 13,  ///< raw float format, read only
  FF_auto = 4242,  ///< take the format from the file name's extension
  FF_unknown = 9999,
};

}  // namespace TARV
