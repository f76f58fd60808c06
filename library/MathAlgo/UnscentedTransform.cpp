#include "MathAlgo/UnscentedTransform.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <memory>

#include "Base/Common/Diagnostics.h"
#include "Base/Math/Lapack.h"
#include "Base/Math/SVD.h"

namespace TARV {

namespace {

// Scratch storage of one running transform. It is reused by later transforms on the same thread
// and nesting level, so its buffers keep their sizes and allocate only when they grow.
struct UnscentedWorkspace {
  SVD svd{true};
  Matrix<double> scaled;  // P / trace
  Matrix<double> root;    // S with S Sᵀ = P / trace
  std::vector<SigmaPoint> sigma;
  std::vector<Vector<double>> images;  // f of each sigma point
};

// Hands out one workspace per nesting level of the calling thread; released in reverse order.
class WorkspaceLease {
 public:
  WorkspaceLease() : pool_(Pool()) {
    if (pool_.depth == pool_.frames.size())
      pool_.frames.push_back(std::make_unique<UnscentedWorkspace>());
    workspace_ = pool_.frames[pool_.depth++].get();
  }
  ~WorkspaceLease() { --pool_.depth; }
  WorkspaceLease(const WorkspaceLease&) = delete;
  WorkspaceLease& operator=(const WorkspaceLease&) = delete;

  UnscentedWorkspace& operator*() const { return *workspace_; }
  UnscentedWorkspace* operator->() const { return workspace_; }

 private:
  struct PerThread {
    std::vector<std::unique_ptr<UnscentedWorkspace>> frames;
    std::size_t depth = 0;
  };
  static PerThread& Pool() {
    thread_local PerThread pool;
    return pool;
  }

  PerThread& pool_;
  UnscentedWorkspace* workspace_;
};

bool AllFinite(const Matrix<double>& m) {
  for (double e : m)
    if (!std::isfinite(e)) return false;
  return true;
}

}  // namespace

UnscentedTransform::UnscentedTransform() : Alpha_(0.001), Beta_(2.0), Kappa_(0.0), UseSVD_(true) {}

int UnscentedTransform::ComputeSigmaPoints_(const Vector<double>& mean, const Matrix<double>& cov,
                                            std::vector<SigmaPoint>& list) {
  const int n = mean.size();
  const double nPlusLambda = Alpha_ * Alpha_ * (n + Kappa_);
  const double lambda = nPlusLambda - n;
  // A covariance smaller than the mean would be read past its storage.
  if (cov.num_rows() < n || cov.num_cols() < n) return -1;
  list.resize(2 * n + 1);

  double trace = 0.0;
  for (int i = 0; i < n; ++i) trace += cov[i][i];
  if (std::fabs(trace) < DBL_EPSILON) KOV_THROW("cannot normalize zero covariance matrix " << cov);

  WorkspaceLease ws;
  cov.Divide(trace, ws->scaled);
  if (UseSVD_) {
    ws->root = ws->svd.Sqrt(ws->scaled);
  } else {
    for (int i = 0; i < n; ++i) ws->scaled[i][i] += 2.0 * DBL_EPSILON;
    if (Lapack_Cholesky(ws->scaled, ws->root, 'L') != 0) return -1;
  }
  const Matrix<double>& S = ws->root;
  if (S.num_cols() == 0) return -1;

  const double g = std::sqrt(trace * nPlusLambda);
  SigmaPoint& centre = list[0];
  centre.point = mean;
  centre.weightMean = lambda / nPlusLambda;
  centre.weightCov = centre.weightMean + 1.0 - Alpha_ * Alpha_ + Beta_;
  const double w = 1.0 / (2.0 * nPlusLambda);
  for (int i = 0; i < n; ++i) {
    Vector<double>& plus = list[i + 1].point;
    Vector<double>& minus = list[i + 1 + n].point;
    plus.newsize(n);
    minus.newsize(n);
    for (int r = 0; r < n; ++r) {
      const double v = g * S[r][i];
      plus[r] = mean[r] + v;
      minus[r] = mean[r] - v;
    }
    list[i + 1].weightMean = list[i + 1].weightCov = w;
    list[i + 1 + n].weightMean = list[i + 1 + n].weightCov = w;
  }
  return 0;
}

int UnscentedTransform::Transform(const Vector<double>& mean, const Matrix<double>& cov,
                                  Vector<double>& meanOut, Matrix<double>& covOut) {
  if (cov.Trace() < DBL_EPSILON) {
    if (Transform_(mean, meanOut) < 0) return -1;
    const int m = meanOut.size();
    covOut.newsize(m, m);
    covOut.Fill(0.0);
    return 0;
  }
  if (Transform_(mean, meanOut) != 0) return -1;
  const int m = meanOut.size();

  WorkspaceLease ws;
  std::vector<SigmaPoint>& sigma = ws->sigma;
  if (ComputeSigmaPoints_(mean, cov, sigma) != 0) return 1;

  meanOut.Fill(0.0);
  covOut.newsize(m, m);
  covOut.Fill(0.0);
  std::vector<Vector<double>>& images = ws->images;
  if (images.size() < sigma.size()) images.resize(sigma.size());
  for (std::size_t k = 0; k < sigma.size(); ++k) {
    Vector<double>& y = images[k];
    // f must give every point the size it gave the mean; anything else cannot be summed.
    if (Transform_(sigma[k].point, y) != 0 || y.size() != m) return 1;
    const double wm = sigma[k].weightMean;
    for (int i = 0; i < m; ++i) meanOut[i] += wm * y[i];
  }
  for (std::size_t k = 0; k < sigma.size(); ++k) {
    const Vector<double>& y = images[k];
    const double wc = sigma[k].weightCov;
    for (int i = 0; i < m; ++i) {
      const double di = y[i] - meanOut[i];
      for (int j = 0; j < m; ++j) covOut[i][j] += wc * (di * (y[j] - meanOut[j]));
    }
  }
  return AllFinite(covOut) ? 0 : 1;
}

}  // namespace TARV
