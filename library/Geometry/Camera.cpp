/*
 * Implements the camera image: each item lives in its own field next to a flag in Valid_, and the
 * setters store the value and raise that flag. The reference identifier carries its own validity
 * instead of a flag. Copy and assignment copy the Image base first, then every item and flag
 * through CopyItems_. UpdateMetaData reads the flags and writes each valid item into the base
 * image's meta data, once as a binary entry and once as a text entry, using the local formatting
 * helpers.
 */
#include "Geometry/Camera.h"

#include <charconv>
#include <cstring>

#include "Base/Common/Diagnostics.h"

namespace TARV {

namespace {

// Tag ids of the binary entries.
enum : int {
  // These ids are written with each binary entry, so changing one changes what saved files hold.
  kTagPMatrix = 0,
  kTagOrientation = 1,
  kTagTimeStamp = 2,
  kTagText = 5,
  kTagRMatrix = 6,
  kTagKMatrix = 7,
  kTagCenter = 8,
  kTagFocalLength = 14,
  kTagProjection = 16,
  kTagReferenceUUID = 17,
};

// printf's "%.30g" (general) or "%.30f" (fixed), always with a '.'.
void AppendNumber(std::string& out, double value, std::chars_format format) {
  // Fixed notation of a float needs at most 39 integer digits, the point and 30 decimals.
  char text[128];
  // With precision 30, general form drops trailing zeros while fixed form keeps all 30 decimals:
  // 0.5 gives "0.5" in general form and "0.5" followed by 29 zeros in fixed form.
  const std::to_chars_result r = std::to_chars(text, text + sizeof(text), value, format, 30);
  out.append(text, r.ptr);
}

// The n values in "%.30g" form separated by single blanks.
std::string GeneralList(const double* values, int n) {
  std::string out;
  // A blank is added before every value but the first, so n values give n−1 separators and n == 0
  // gives an empty string.
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ' ';
    AppendNumber(out, values[i], std::chars_format::general);
  }
  return out;
}

}  // namespace

template <class T>
Camera<T>::Camera() : Image<T>() {
  // The reset is needed because TimeStamp_, Orientation_ and Valid_ are plain arrays that would
  // otherwise start indeterminate.
  ResetMetaData();
}

template <class T>
Camera<T>::Camera(const Camera& other) : Image<T>(other) {
  CopyItems_(other);
}

template <class T>
Camera<T>& Camera<T>::operator=(const Camera& other) {
  // Skipping self-assignment avoids copying every item onto itself.
  if (this != &other) {
    Image<T>::operator=(other);
    CopyItems_(other);
  }
  return *this;
}

template <class T>
Camera<T>::~Camera() = default;

template <class T>
Camera<T>* Camera<T>::Clone() const {
  // The caller owns the returned copy, which carries the pixels and every item with its flag.
  return new Camera(*this);
}

template <class T>
void Camera<T>::CopyItems_(const Camera& other) {
  Text_ = other.Text_;
  P_ = other.P_;
  TimeStamp_[0] = other.TimeStamp_[0];
  TimeStamp_[1] = other.TimeStamp_[1];
  for (int i = 0; i < 3; ++i) Orientation_[i] = other.Orientation_[i];
  C_ = other.C_;
  R_ = other.R_;
  K_ = other.K_;
  FocalLength_ = other.FocalLength_;
  Projection_ = other.Projection_;
  // The rig's assignment keeps its own identifier; the item is the whole rig.
  Projection_.SetIdentifier(other.Projection_.GetIdentifier());
  ReferenceUUID_ = other.ReferenceUUID_;
  // Every slot of Valid_ is copied, including the one indexed by CI_ReferenceUUID, which IsValid
  // never reads.
  for (int i = 0; i < CI_Count; ++i) Valid_[i] = other.Valid_[i];
}

template <class T>
void Camera<T>::ResetMetaData() {
  Text_.clear();
  P_ = PMatrix();
  TimeStamp_[0] = TimeStamp_[1] = 0;
  Orientation_[0] = Orientation_[1] = Orientation_[2] = 0.0f;
  C_ = Vector3(0.0, 0.0, 0.0);
  R_ = RMatrix();
  K_ = KMatrix(Matrix3x3<double>(MatrixZero));
  FocalLength_ = 0.0;
  Projection_ = Projection();
  // Assigning a fresh Projection keeps this rig's identifier, so it is cleared here explicitly.
  Projection_.SetIdentifier(std::string());
  ReferenceUUID_.Invalidate();
  for (bool& valid : Valid_) valid = false;
}

template <class T>
bool Camera<T>::IsValid(CameraItem item) const {
  if (item == CI_ReferenceUUID) return ReferenceUUID_.IsValid();
  // An item outside 0..CI_Count−1 reads as not valid instead of indexing past Valid_.
  return item >= 0 && item < CI_Count && Valid_[item];
}

template <class T>
void Camera<T>::Invalidate(CameraItem item) {
  if (item == CI_ReferenceUUID) {
    ReferenceUUID_.Invalidate();
  } else if (item >= 0 && item < CI_Count) {
    // Out-of-range items are ignored.
    Valid_[item] = false;
  }
}

template <class T>
void Camera<T>::SetText(const std::string& text) {
  Text_ = text;
  Valid_[CI_Text] = true;
}

template <class T>
void Camera<T>::SetPMatrix(const PMatrix& P) {
  P_ = P;
  Valid_[CI_PMatrix] = true;
}

template <class T>
void Camera<T>::SetTimeStamp(std::int32_t seconds, std::int32_t microseconds) {
  TimeStamp_[0] = seconds;
  TimeStamp_[1] = microseconds;
  Valid_[CI_TimeStamp] = true;
}

template <class T>
void Camera<T>::SetOrientation(float a, float b, float c) {
  Orientation_[0] = a;
  Orientation_[1] = b;
  Orientation_[2] = c;
  Valid_[CI_Orientation] = true;
}

template <class T>
void Camera<T>::SetCenter(const Vector3& C) {
  C_ = C;
  Valid_[CI_Center] = true;
}

template <class T>
void Camera<T>::SetR(const RMatrix& R) {
  R_ = R;
  Valid_[CI_RMatrix] = true;
}

template <class T>
void Camera<T>::SetK(const KMatrix& K) {
  K_ = K;
  Valid_[CI_KMatrix] = true;
}

template <class T>
void Camera<T>::SetFocalLength(double f) {
  FocalLength_ = f;
  Valid_[CI_FocalLength] = true;
}

template <class T>
void Camera<T>::SetProjection(const Projection& rig) {
  Projection_ = rig;
  Projection_.SetIdentifier(rig.GetIdentifier());
  Valid_[CI_Projection] = true;
}

template <class T>
void Camera<T>::SetReferenceUUID(const UUID& id) {
  ReferenceUUID_ = id;
}

template <class T>
int Camera<T>::UpdateMetaData() {
  // The entries are added straight to the base image's meta data through this reference.
  MetaData& meta = this->GetMetaData();
  // This becomes −1 if the PMatrix has the wrong shape or the rig cannot be written, but a failed
  // item never stops the later items from being written.
  int result = 0;
  if (Valid_[CI_Text]) {
    // The byte count is Text_.size(), so the terminating null is not stored.
    meta.Add(kTagText, static_cast<int>(Text_.size()), Text_.data());
    meta.AddTag("#[ASCII]", Text_);
  }
  if (Valid_[CI_PMatrix]) {
    // A matrix read from a text file may have any shape.
    if (P_.num_rows() == 3 && P_.num_cols() == 4) {
      // The shape check guarantees 12 entries, so this stores 96 bytes.
      meta.Add(kTagPMatrix, 12 * sizeof(double), P_.begin());
      meta.AddTag("#[PMatrix]", GeneralList(P_.begin(), 12));
    } else {
      KOV_ERR("the projection matrix is " << P_.num_rows() << "x" << P_.num_cols()
                                          << ", not 3x4; its entries are not updated");
      result = -1;
    }
  }
  if (Valid_[CI_TimeStamp]) {
    // sizeof of the member arrays gives 8 bytes here and 12 bytes for the orientation below.
    meta.Add(kTagTimeStamp, sizeof(TimeStamp_), TimeStamp_);
    meta.AddTag("#[TimeStamp]",
                std::to_string(TimeStamp_[0]) + " " + std::to_string(TimeStamp_[1]));
  }
  if (Valid_[CI_Orientation]) {
    meta.Add(kTagOrientation, sizeof(Orientation_), Orientation_);
    std::string text;
    for (int i = 0; i < 3; ++i) {
      if (i > 0) text += ' ';
      // Each float is widened to double before formatting.
      AppendNumber(text, Orientation_[i], std::chars_format::fixed);
    }
    meta.AddTag("#[Orientation]", text);
  }
  if (Valid_[CI_Center]) {
    meta.Add(kTagCenter, 3 * sizeof(double), C_.begin());
    meta.AddTag("#[CVector]", GeneralList(C_.begin(), 3) + " ");
  }
  if (Valid_[CI_RMatrix]) {
    meta.Add(kTagRMatrix, 9 * sizeof(double), R_.begin());
    meta.AddTag("#[RMatrix]", GeneralList(R_.begin(), 9));
  }
  if (Valid_[CI_KMatrix]) {
    meta.Add(kTagKMatrix, 9 * sizeof(double), K_.begin());
    meta.AddTag("#[KMatrix]", GeneralList(K_.begin(), 9));
  }
  if (Valid_[CI_FocalLength]) {
    meta.Add(kTagFocalLength, sizeof(double), &FocalLength_);
    meta.AddTag("#[Focal Length]", GeneralList(&FocalLength_, 1));
  }
  if (Valid_[CI_Projection]) {
    std::string text;
    if (Projection_.XMLWriteToString(text) == 0) {
      for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
      // The binary entry stores the same flattened text. The size is taken after the replacement,
      // which swaps one character for one and leaves the length unchanged.
      meta.Add(kTagProjection, static_cast<int>(text.size()), text.data());
      meta.AddTag("#[Projection]", text);
    } else {
      KOV_ERR("the rig could not be written; its entries are not updated");
      result = -1;
    }
  }
  // This item is checked through the identifier itself, not through Valid_.
  if (ReferenceUUID_.IsValid()) {
    const std::string text = ReferenceUUID_.GetString();
    meta.Add(kTagReferenceUUID, static_cast<int>(text.size()), text.data());
    meta.AddTag("#[Reference UUID]", text);
  }
  return result;
}

// These two instantiations match the extern declarations in the header, so Camera works only with
// unsigned char and float.
template class Camera<unsigned char>;
template class Camera<float>;

}  // namespace TARV
