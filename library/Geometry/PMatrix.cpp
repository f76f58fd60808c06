/*
 * Holds a projection matrix P together with a lazily computed decomposition into K, R and the
 * centre C, plus its XML form. Compose builds P from the parts and fills the cache at once.
 * Decompose_ recovers the parts from the elements the first time a getter asks. GetC(HomgPoint3D)
 * instead uses a cached SVD null vector. After any change of the elements, InvalidateDecomposition
 * must be called, as Load and the DataFields path of XMLIn do, or the getters return stale parts.
 */
#include "Geometry/PMatrix.h"

#include <cmath>
#include <iostream>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/XMLIO.h"
#include "Geometry/NumberListText.h"

namespace TARV {

namespace {

void SetZero(Matrix3x3<double>& m) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = 0.0;
}

}  // namespace

PMatrix::PMatrix() = default;

PMatrix::PMatrix(const Matrix<double>& m) : PMatrixBase(m) {}

// Deep-copies the cached SVD so the two objects never share it; a null cache stays null.
PMatrix::PMatrix(const PMatrix& other)
    : PMatrixBase(other),
      XMLBase(other),
      c_(other.c_),
      A_(other.A_),
      H_(other.H_),
      V_(other.V_),
      Hinf_(other.Hinf_),
      R_(other.R_),
      K_(other.K_),
      svd_(other.svd_ ? std::make_unique<SVD>(*other.svd_) : nullptr),
      decomposed_(other.decomposed_),
      metric_(other.metric_) {}

PMatrix& PMatrix::operator=(const PMatrix& other) {
  if (this == &other) return *this;
  // Shape-aware copy: a matrix loaded from text may have any size.
  TNT::Matrix<double>::operator=(other);
  c_ = other.c_;
  A_ = other.A_;
  H_ = other.H_;
  V_ = other.V_;
  Hinf_ = other.Hinf_;
  R_ = other.R_;
  K_ = other.K_;
  svd_.reset();
  if (other.svd_) svd_ = std::make_unique<SVD>(*other.svd_);
  decomposed_ = other.decomposed_;
  metric_ = other.metric_;
  return *this;
}

PMatrix::~PMatrix() = default;

bool PMatrix::HasShape3x4_() const {
  return num_rows() == 3 && num_cols() == 4;
}

void PMatrix::Compose(const KMatrix& K, const Matrix3x3<double>& R, const Vector3& C) {
  metric_ = true;
  K_ = K;
  R_ = R;
  c_ = C;
  // H_, V_ and A_ are the columns of R, the same roles Decompose_ gives them when it rebuilds R
  // from them.
  H_ = Vector3(R[0][0], R[1][0], R[2][0]);
  V_ = Vector3(R[0][1], R[1][1], R[2][1]);
  A_ = Vector3(R[0][2], R[1][2], R[2][2]);

  // Sets the 3 x 4 shape before the base class writes the elements.
  newsize(3, 4);
  PMatrixBase::Compose(K, R, C);

  // Hinf_ is the inverse of the left 3 x 3 block of P.
  Matrix3x3<double> M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = (*this)[i][j];
  if (M.InvertInPlace() != 0) {
    KOV_ERR("error computing Hinf_.");
    std::cout << "K: " << K << "\n"
              << "R: " << R << "\n"
              << "C: " << C << "\n";
    // K, R and C are known exactly; only the inverse homography does not exist.
    SetZero(M);
  }
  Hinf_ = M;
  // The parts are exact, so the cache counts as valid without decomposing. The SVD is dropped
  // because P changed.
  decomposed_ = true;
  svd_.reset();
}

// Recovers K, R and C by a Gram–Schmidt pass over the rows of the scaled left block. Returns -1
// for a shape other than 3 x 4 or a zero third row, leaving the parts untouched. Returns -1 for a
// singular block or a zero axis length, but in those cases the parts are still filled and
// decomposed_ is set.
int PMatrix::Decompose_() const {
  const PMatrix& P = *this;
  if (!HasShape3x4_()) {
    KOV_ERR("degenerate case detected in decomposition. P=" << static_cast<const Matrix<double>&>(P)
                                                            << "\n\n");
    return -1;
  }
  // Dividing by the length of the third row makes that row a unit vector, so K_[2][2] comes out as
  // 1.
  double n = std::sqrt(P[2][0] * P[2][0] + P[2][1] * P[2][1] + P[2][2] * P[2][2]);
  if (n == 0.0) {
    KOV_ERR("degenerate case detected in decomposition. P=" << static_cast<const Matrix<double>&>(P)
                                                            << "\n\n");
    return -1;
  }

  Matrix3x3<double> M;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) M[i][j] = P[i][j];
  // −P is the same camera, but K·Rᵀ has a positive determinant: scaling by a negative P as it is
  // would give a reflection for R and put the scene behind the camera.
  if (M.GetDeterminant() < 0.0) n = -n;
  M /= n;
  // t = M'·C, since the fourth column of P' is −M'·C.
  const Vector3 t(-P[0][3] / n, -P[1][3] / n, -P[2][3] / n);

  int result = 0;
  if (M.GetInverse(Hinf_) == 0) {
    c_ = Hinf_ * t;
  } else {
    KOV_ERR("error unable to compute Hinf_.");
    SetZero(Hinf_);
    result = -1;
    // With a singular block the centre comes from the SVD null vector. That vector is kept as a
    // direction when its last coordinate is (near) zero.
    HomgPoint3D h;
    GetC(h);
    if (std::fabs(h[3]) < 1e-12 || h[3] == 0.0)
      c_ = Vector3(h[0], h[1], h[2]);
    else
      c_ = Vector3(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
  }

  const Vector3 p0(M[0][0], M[0][1], M[0][2]);
  const Vector3 p1(M[1][0], M[1][1], M[1][2]);
  const Vector3 p2(M[2][0], M[2][1], M[2][2]);
  SetZero(K_);
  K_[2][2] = 1.0;

  // Example: P = [K | 0] with K rows (500,0,320), (0,500,240), (0,0,1). Then n = 1, A_ = (0,0,1),
  // cy = 240 and cx = 320. V = (0,500,0) gives fy = 500, skew = 0, and H = (500,0,0) gives fx =
  // 500, so K comes back and R = I.
  A_ = p2;
  const double cy = A_.ScalarProduct(p1);
  const double cx = A_.ScalarProduct(p0);
  K_[1][2] = cy;
  K_[0][2] = cx;

  // A zero axis length means dependent rows, i.e. the singular block already noted in
  // `result`; the axis is then left zero instead of dividing by zero.
  const Vector3 V = p1 - cy * A_;
  const double fy = V.NormL2();
  V_ = fy > 0.0 ? V / fy : Vector3(0.0, 0.0, 0.0);
  if (fy == 0.0) result = -1;
  K_[1][1] = fy;

  // skew is the part of row 0 along V_; it is removed together with the cx part before fx is
  // measured.
  const double skew = V_.ScalarProduct(p0);
  K_[0][1] = skew;

  const Vector3 H = p0 - skew * V_ - cx * A_;
  const double fx = H.NormL2();
  H_ = fx > 0.0 ? H / fx : Vector3(0.0, 0.0, 0.0);
  if (fx == 0.0) result = -1;
  K_[0][0] = fx;

  // Because H_, V_ and A_ are the columns, the scaled block equals K_ R_ᵀ.
  R_.SetFromColumnVectors(H_, V_, A_);
  decomposed_ = true;
  return result;
}

KMatrix PMatrix::GetK() const {
  // Failure is only reported, and whatever K_ then holds is returned.
  if (!decomposed_ && Decompose_() != 0) KOV_ERR("error decomposing");
  return K_;
}

Matrix3x3<double> PMatrix::GetR() const {
  if (!decomposed_ && Decompose_() != 0) KOV_ERR("error decomposing");
  return R_;
}

Vector3 PMatrix::GetC() const {
  // The decomposition status is ignored here, with no report.
  if (!decomposed_) Decompose_();
  return c_;
}

int PMatrix::GetK(KMatrix& K) const {
  // The output is untouched on failure. A decomposition that failed after filling the parts has
  // set decomposed_, so a later call returns 0 with those parts.
  if (!decomposed_ && Decompose_() != 0) return -1;
  K = K_;
  return 0;
}

int PMatrix::GetR(Matrix3x3<double>& R) const {
  if (!decomposed_ && Decompose_() != 0) return -1;
  R = R_;
  return 0;
}

int PMatrix::GetC(Vector3& C) const {
  if (!decomposed_ && Decompose_() != 0) return -1;
  C = c_;
  return 0;
}

int PMatrix::GetA(Vector3& A) const {
  if (!decomposed_ && Decompose_() != 0) return -1;
  A = A_;
  return 0;
}

int PMatrix::GetC(HomgPoint3D& C) const {
  // Built once with tolerance 1e-8 and kept until invalidated; its null vector is the centre,
  // since P C = 0.
  if (!svd_) svd_ = std::make_unique<SVD>(static_cast<const Matrix<double>&>(*this), 1e-8, true);
  const Vector<double> v = svd_->GetNullvector();
  if (v.size() < 4) return -1;
  // Homogenised unless the last coordinate is at most DBL_EPSILON, in which case it is returned as
  // it stands.
  if (std::fabs(v[3]) > DBL_EPSILON)
    C = HomgPoint3D(v[0] / v[3], v[1] / v[3], v[2] / v[3], 1.0);
  else
    C = HomgPoint3D(v[0], v[1], v[2], v[3]);
  return 0;
}

// metric_ is cleared as well, since K_, R_ and c_ no longer describe the elements as written.
void PMatrix::InvalidateDecomposition() {
  svd_.reset();
  decomposed_ = false;
  metric_ = false;
}

bool PMatrix::Load(const std::string& fileName) {
  const bool opened = Matrix<double>::Load(fileName);
  // Invalidates whatever Load returns.
  InvalidateDecomposition();
  return opened;
}

int PMatrix::XMLGetClassName(std::string& className, double& version) {
  className = "PMatrix";
  version = 0.1;
  return 0;
}

int PMatrix::XMLOut(xmlNodePtr node, XMLIO& io) {
  // XMLIn treats only the string "true" as metric; any other value, or a missing attribute, takes
  // the DataFields path.
  io.addAttribute(node, "Metric", metric_);
  if (metric_) {
    double k[9], r[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        k[3 * i + j] = K_[i][j];
        r[3 * i + j] = R_[i][j];
      }
    io.addContent(io.addChildNode(node, "Calibration"), NumberListToText(k, 9));
    io.addContent(io.addChildNode(node, "Rotation"), NumberListToText(r, 9));
    xmlNodePtr center = io.addChildNode(node, "Center");
    io.addAttribute(center, "x", c_[0]);
    io.addAttribute(center, "y", c_[1]);
    io.addAttribute(center, "z", c_[2]);
  } else {
    // Writes the raw elements row by row, whatever shape P has. XMLIn reads back at most 12 of
    // them into a 3 x 4 matrix.
    const int rows = num_rows(), cols = num_cols();
    std::vector<double> p(static_cast<size_t>(rows) * cols);
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < cols; ++j) p[static_cast<size_t>(i) * cols + j] = (*this)[i][j];
    io.addContent(io.addChildNode(node, "DataFields"),
                  NumberListToText(p.data(), static_cast<int>(p.size())));
  }
  return 0;
}

int PMatrix::XMLIn(xmlNodePtr node, XMLIO& io) {
  if (io.getAttributeValueString(node, "Metric") == "true") {
    double k[9], r[9];
    xmlNodePtr child = io.getChild(node, "Calibration");
    if (child == nullptr) {
      KOV_ERR("error in xml structure");
      return -1;
    }
    if (NumberListFromText(io.getNodeContentString(child), k, 9) < 9) {
      KOV_ERR("Error parsing XML code ...");
      return -1;
    }
    child = io.getChild(node, "Rotation");
    if (child == nullptr) {
      KOV_ERR("error in xml structure");
      return -1;
    }
    if (NumberListFromText(io.getNodeContentString(child), r, 9) < 9) {
      KOV_ERR("Error parsing XML code ...");
      return -1;
    }
    child = io.getChild(node, "Center");
    if (child == nullptr) {
      KOV_ERR("Error parsing XML code ...");
      return -1;
    }
    KMatrix K;
    Matrix3x3<double> R;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        K[i][j] = k[3 * i + j];
        R[i][j] = r[3 * i + j];
      }
    const Vector3 C(io.getAttributeValueDouble(child, "x"), io.getAttributeValueDouble(child, "y"),
                    io.getAttributeValueDouble(child, "z"));
    // Compose recomputes P and Hinf_ from the parts and sets metric_.
    Compose(K, R, C);
    return 0;
  }

  xmlNodePtr child = io.getChild(node, "DataFields");
  if (child == nullptr) {
    KOV_ERR("error in xml structure");
    return -1;
  }
  double p[12];
  const int read = NumberListFromText(io.getNodeContentString(child), p, 12);
  newsize(3, 4);
  // The numbers that were read fill P row by row; with fewer than 12, the remaining elements are
  // not written.
  for (int k = 0; k < read; ++k) (*this)[k / 4][k % 4] = p[k];
  // Runs before the short-read check, because even a partial read has changed the elements.
  InvalidateDecomposition();
  if (read < 12) {
    KOV_ERR("Error parsing XML code ...");
    return -1;
  }
  return 0;
}

}  // namespace TARV
