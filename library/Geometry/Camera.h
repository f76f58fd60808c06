#pragma once
// Camera<T>: a typed image that also carries the camera that took it, so that a saved image keeps
// its pose and calibration.
//
// Items, each with a valid flag (the reference identifier uses its own): a free text, the
// projection matrix, a time stamp, an orientation, the camera centre, the rotation and
// calibration matrices, a focal length, the whole rig and the identifier of a reference image.
// Setting an item raises its flag; Invalidate lowers it.
//
// UpdateMetaData copies every valid item into the image's meta data twice, as a binary entry
// (kept by the native image file) and as a text entry (kept by PNM files and image comments):
//
//   item            tag id  bytes                     text tag             text
//   free text        5      the characters            "#[ASCII]"           the text
//   PMatrix          0      12 doubles, row-major     "#[PMatrix]"         12 × %.30g
//   time stamp       2      2 × int32 (s, µs)         "#[TimeStamp]"       "s µs"
//   orientation      1      3 floats                  "#[Orientation]"     3 × %.30f
//   centre           8      3 doubles                 "#[CVector]"         3 × "%.30g "
//   RMatrix          6      9 doubles, row-major      "#[RMatrix]"         9 × %.30g
//   KMatrix          7      9 doubles, row-major      "#[KMatrix]"         9 × %.30g
//   focal length    14      1 double                  "#[Focal Length]"    %.30g
//   rig             16      the rig text              "#[Projection]"      the rig's XML text
//   reference UUID  17      36 characters             "#[Reference UUID]"  the identifier
//
// Numbers are separated by single blanks (the centre also ends in one); binary values are in
// the machine's byte order. The rig text is the projection file's XML with every line break
// replaced by a blank, so that it stays one text entry. Entries replace earlier ones of the same
// tag; items with a lowered flag leave their earlier entries in place.
//
// The numbers are formatted with std::to_chars, which never consults the locale: saving images
// on the GUI thread neither depends on nor changes the process locale.
//
// Instantiated for unsigned char and float.

#include <cstdint>
#include <string>

#include "Base/Geometry/KMatrix.h"
#include "Base/Image/Image.h"
#include "Base/Image/UUID.h"
#include "Base/Math/Vector3.h"
#include "Geometry/PMatrix.h"
#include "Geometry/Projection.h"
#include "Geometry/RMatrix.h"

namespace TARV {

/// The items of a camera image, in the order UpdateMetaData writes them.
enum CameraItem : int {
  CI_Text = 0,
  CI_PMatrix,
  CI_TimeStamp,
  CI_Orientation,
  CI_Center,
  CI_RMatrix,
  CI_KMatrix,
  CI_FocalLength,
  CI_Projection,
  CI_ReferenceUUID,
  CI_Count
};

template <class T>
class Camera : public Image<T> {
 public:
  /// An empty image with every item reset (see ResetMetaData).
  Camera();
  /// The image and every item with its flag.
  Camera(const Camera& other);
  Camera& operator=(const Camera& other);
  ~Camera() override;
  Camera* Clone() const override;

  /// Every flag lowered; PMatrix and KMatrix zero, RMatrix the identity, centre, focal length,
  /// time stamp and orientation zero, text empty, rig without cameras, reference identifier nil.
  /// Pixels and the image's meta data stay.
  void ResetMetaData();

  /// Writes every valid item into the image's meta data. Returns 0.
  int UpdateMetaData();

  bool IsValid(CameraItem item) const;
  /// Lowers the item's flag (the reference identifier is invalidated).
  void Invalidate(CameraItem item);

  void SetText(const std::string& text);
  void SetPMatrix(const PMatrix& P);
  void SetTimeStamp(std::int32_t seconds, std::int32_t microseconds);
  void SetOrientation(float a, float b, float c);
  void SetCenter(const Vector3& C);
  void SetR(const RMatrix& R);
  void SetK(const KMatrix& K);
  void SetFocalLength(double f);
  void SetProjection(const Projection& rig);
  /// The item is valid when the identifier is.
  void SetReferenceUUID(const UUID& id);

  const std::string& GetText() const { return Text_; }
  const PMatrix& GetPMatrix() const { return P_; }
  void GetTimeStamp(std::int32_t& seconds, std::int32_t& microseconds) const {
    seconds = TimeStamp_[0];
    microseconds = TimeStamp_[1];
  }
  void GetOrientation(float& a, float& b, float& c) const {
    a = Orientation_[0];
    b = Orientation_[1];
    c = Orientation_[2];
  }
  const Vector3& GetCenter() const { return C_; }
  const RMatrix& GetR() const { return R_; }
  const KMatrix& GetK() const { return K_; }
  double GetFocalLength() const { return FocalLength_; }
  const Projection& GetProjection() const { return Projection_; }
  const UUID& GetReferenceUUID() const { return ReferenceUUID_; }

 private:
  void CopyItems_(const Camera& other);

  std::string Text_;
  PMatrix P_;
  std::int32_t TimeStamp_[2];
  float Orientation_[3];
  Vector3 C_;
  RMatrix R_;
  KMatrix K_;
  double FocalLength_;
  Projection Projection_;
  UUID ReferenceUUID_;
  /// Flags of every item but the reference identifier, indexed by CameraItem.
  bool Valid_[CI_Count];
};

extern template class Camera<unsigned char>;
extern template class Camera<float>;

}  // namespace TARV
