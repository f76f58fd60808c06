#pragma once
// DepthCalibration: the joint estimator of a camera rig with time-of-flight cameras.
//
// Every estimated value lives in flat blocks of doubles:
//
//   intrinsics       one block per camera: fx, fy, cx, cy and the lens distortion of
//                    radialModel (k1 k2 | k1 k2 p1 p2 | k1 k2 p1 p2 r0); for a fisheye camera
//                    the angle polynomial c0..c3 and the principal point instead
//   pose             one block per pose: centre (mm), then three rotation increments w about
//                    the pose's base rotation B; the rotation is the one nearest to B + [w]x
//   depth error      the depth-error model of a time-of-flight camera
//   intensity        offset a and gain b of an image: v -> v (1 + b) + a
//   depth-intensity  the intensity-dependent depth term of a time-of-flight camera
//
// and every single value is reachable through one global index: the blocks of each kind one
// after the other, in the kind order above. The normal equations of all stages are indexed by
// it, so the leading kinds (intrinsics, poses, depth error, intensity) are exactly the values
// the first three stages estimate.
//
// The refinement runs on one worker thread (Estimate) through four stages: corner
// reprojection, reprojection with depth, comparison with rendered images of the board and the
// intensity stage. Each stage repeats weighted Gauss-Newton steps with a halving line search
// until the improvement the step promises falls below the stage's threshold. The renderings
// of a step (an image's moved parameters, the images of a line-search trial) run side by side
// on helper threads, each moving its value through a ParameterMove of its own, and through
// OpenGL each in an off-screen context of its own; their sums are taken in a fixed order, so
// the estimate does not depend on the thread count.
//
// Threads and locks. The GUI thread sets the estimator up, polls the class-wide flags and
// reads the estimate; the worker iterates. parameterMutex guards every block value and the
// status text, renderMutex the idle off-screen renderers and their set-up, displayImageMutex
// the published display image. A thread holding renderMutex may take the other two, never the
// other way round. measuredMutex_ and pixelRaysMutex_ guard the run's measured images and pixel
// rays and are held alone. The flags are atomics; the worker sleeps only while it is paused and
// holds no lock then. Destroying the estimator stops, unpauses and joins the worker.
//
// The engine knows no toolkit: messages meant for a dialog go through a
// DepthCalibrationReporter that the application installs (the console without one).

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Base/Geometry/CornerList.h"
#include "Base/Geometry/HomgPoint2D.h"
#include "Base/Image/Image.h"
#include "Base/Math/Matrix.h"
#include "Base/Math/Matrix3x3.h"
#include "Base/Math/Vector.h"
#include "Base/Math/Vector3.h"
#include "GLviewer/ContextPBuffer.h"
#include "GLviewer/GLProjection.h"
#include "GLviewer/SceneThreeDOutWrapper.h"
#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/RMatrix.h"
#include "Tools/calibration/engine/BoardPointScene.h"
#include "Tools/calibration/engine/BoardTrace.h"
#include "Utils/ThreeDOut.h"

namespace KOV {

class PixelNormalEquations;

using TARV::CornerList;

/// Receives the engine's messages for the user. The worker thread calls it too, so a window
/// implementing it must hand the text to its GUI thread before it opens a dialog.
class DepthCalibrationReporter {
 public:
  virtual ~DepthCalibrationReporter() = default;
  /// An error the user should see in an "Error" box.
  virtual void ShowError(const std::string& text) = 0;
};

/// Why a run ended on an estimate no user could take: what went wrong, in which stage, an
/// image of the camera it concerns (-1 when no single camera is to blame) and, for corners,
/// that camera's corner error in pixels RMS.
struct DepthCalibrationFailure {
  enum Kind { kNone, kCornerError, kNonFiniteCost, kBoardBehindCamera };
  Kind kind = kNone;
  int stage = -1;
  int image = -1;
  double cornerRms = 0.0;
};

class DepthCalibration {
 public:
  /// Kinds of blocks, in the order of the global index.
  enum Kind : int { KIND_INTRINSICS, KIND_POSE, KIND_DEPTH, KIND_INTENSITY, KIND_DEPTH_INTENSITY };
  /// Stages of the refinement, in the order the worker runs them.
  enum Stage : int {
    STAGE_REPROJECTION = 0,
    STAGE_DEPTH = 1,
    STAGE_RENDERING = 2,
    STAGE_INTENSITY = 3
  };
  /// Result of an iteration that was cut short because the estimator is being destroyed.
  static constexpr int kStopped = -100;
  /// Result of a stage that ended on a cost that is no finite number, a corner stage that left
  /// a camera's corners further off than kCornerRmsLimit, or a rendering stage whose board lies
  /// behind a camera (see GetFailure).
  static constexpr int kUnusableEstimate = -101;
  /// Pixels RMS of a camera's corners that no calibration a user would accept comes near (real
  /// photographs end at tenths of a pixel); a corner stage ending above it has gone wrong.
  static constexpr double kCornerRmsLimit = 5.0;
  /// The name of a stage as the status text shows it.
  static const char* StageLabel(int stage);

  DepthCalibration();
  /// Stops and joins a running worker first.
  ~DepthCalibration();
  DepthCalibration(const DepthCalibration&) = delete;
  DepthCalibration& operator=(const DepthCalibration&) = delete;

  // ---- configuration (GUI thread, before the first block is added) ----
  void SetCheckerboard(int cornersX, int cornersY, double squareSize, bool topLeftBlack);
  void SetSoftwareRendering(bool on) { softwareRendering = on; }
  /// Threads the software renderings and the sums over pixels of an iteration run on (0: one
  /// per core of the machine); the estimate does not depend on their number. OpenGL renders on
  /// one.
  void SetRenderThreads(unsigned threads);
  /// Switches the intensity stage for every estimator.
  void SetIntensityCalibration(bool on) { intensityCalibrationOn = on; }
  /// 0, 1 or 2 (k1 k2 | + p1 p2 | + r0): 0; any other model is refused with -1.
  int SetRadialDistortionModel(int model);
  /// 0 polynomial (6 values), 1 linear (2), 2 spline (the inner knots of the default camera).
  void SetDepthErrorModel(int model);

  // ---- blocks and images; each returns the new index ----
  /// Camera 0 of the rig: perspective (K and distortion) or spherical (polynomial, principal
  /// point, image-circle radius); -1 after a report for any other camera, an empty rig or a
  /// fisheye camera that cannot be estimated.
  int AddIntrinsics(const TARV::Projection& projection);
  /// Why the estimator cannot take a fisheye camera's intrinsics (no polynomial, or one of a
  /// higher degree than three); empty when it can.
  static std::string WhyFisheyeCannotBeEstimated(const TARV::ProjectionParametersSpherical& camera);
  int AddPose(const TARV::RMatrix& rotation, const TARV::Vector3& centre);
  int AddIntensityParameters(const std::vector<double>& values);
  int AddDepthParameters(const std::vector<double>& values);
  int AddDepthIntensityParameters(const std::vector<double>& values);
  int AddImage(const std::string& file, const CornerList& corners, bool isDepth, bool isSpherical,
               bool hasDepthBlock, int camera, int pose, int modelBlock, int depthIntensityBlock);
  int AddRigImage(const std::string& file, const CornerList& corners, bool isDepth,
                  bool isSpherical, bool hasDepthBlock, int camera, int pose, int rigPose,
                  int modelBlock, int depthIntensityBlock);
  int AddImageWithProjection(const std::string& file, const CornerList& corners, bool isDepth,
                             bool isSpherical, bool hasDepthBlock,
                             const TARV::Projection& projection, int pose, int modelBlock,
                             int depthIntensityBlock);
  int AddRigImageWithProjection(const std::string& file, const CornerList& corners, bool isDepth,
                                bool isSpherical, bool hasDepthBlock,
                                const TARV::Projection& projection, int pose, int rigPose,
                                int modelBlock, int depthIntensityBlock);
  unsigned GetImageCount() const { return static_cast<unsigned>(imageFiles.size()); }

  // ---- progress, pause and status (any thread) ----
  /// Running, not finished and not paused.
  bool IsRunning() const;
  static bool IsFinished();
  /// True once per new estimate.
  static bool HasNewResult();
  /// True once, after the worker entered the rendering stage.
  static bool HasEnteredRenderingStage();
  /// Copies a display image published since the last call: 0, or -1 with out unchanged.
  int GetCurrentImage(TARV::ImageBase& out);
  /// A copy of the worker's status text.
  std::string GetStatus();
  /// Asks the worker to pause at its next image.
  void RequestPause() { pauseRequest = true; }
  /// Lets a paused worker go on.
  void Continue() {
    pauseRequest = false;
    paused = false;
  }
  bool IsPaused() const { return paused; }
  int GetLastResult() const { return lastResult; }
  /// What ended the run with kUnusableEstimate (kind kNone otherwise).
  DepthCalibrationFailure GetFailure();
  /// Records why the run ends with kUnusableEstimate.
  void SetFailure_(DepthCalibrationFailure::Kind kind, int stage, int image, double cornerRms);
  /// Pixels RMS between an image's corners and the board corners through its current camera.
  double CornerRms(int image);

  // ---- reading out the estimate (any thread) ----
  /// The image's current camera: brought up to date in place when out holds one, else
  /// appended. 0, or -1 when the camera model does not fit the image's flags.
  int GetProjection(int image, TARV::Projection& out);
  /// World pose of the image (composed with its rig pose): 0, or -1 for an unknown image.
  int GetPose(int image, TARV::RMatrix& rotation, TARV::Vector3& centre);

  // ---- the lens blur of the rendering stage ----
  /// The blur (Gaussian sigma, pixels) every camera starts from, and keeps where its images do
  /// not determine its own; and the largest blur a fit may give.
  static constexpr double kDefaultLensBlur = 0.6;
  static constexpr double kLargestLensBlur = 3.0;
  /// The blur of an image's camera in the rendering stage, and whether its grey images
  /// determined it (false: the default is kept). NaN for an unknown image.
  double GetLensBlur(int image, bool* determined = nullptr);
  /// Fits every camera's blur to its grey images at the current estimate: the sigma in
  /// [0, kLargestLensBlur] whose renderings, each with the offset and gain that fit it best,
  /// leave the least squared difference to the measured images. A camera whose images show
  /// no change with sigma keeps the default, and so does every camera while the intensity stage
  /// is on (its grey renderings have a smoothing of their own). 0, or the negative code of a
  /// failed rendering (every blur unchanged).
  int FitLensBlur_();

  // ---- images and board textures ----
  /// 8-bit image of a file (the amplitude of a ".pmd" frame, stretched to 0..255); 0 or -1.
  static int LoadImage(std::string fileName, TARV::Image<unsigned char>& image);
  /// Float image of a file; of a ".pmd" frame the distance (depth) or the amplitude. 0 or -1.
  static int LoadFloatImage(std::string fileName, TARV::Image<float>& image, bool depth);
  /// Where the loaders' and the worker's messages for the user go (null: the console).
  static void SetReporter(DepthCalibrationReporter* reporter);
  /// Hands a message to the installed reporter, or to the console without one.
  static void ReportToUser(const std::string& text);
  void GenerateLowResCheckerboard_(TARV::Image<unsigned char>& board);
  void GenerateValidAreaTexture_(TARV::Image<unsigned char>& texture);

  // ---- worker ----
  /// Starts the worker on the filled estimator. 0, or -1 while a worker exists.
  int Estimate();
  /// Between the reprojection and the depth stage: the intensity normalisation tables and the
  /// start values of the spline depth model.
  void PrepareDepthStage_();
  /// Takes over a depth range for the depth model: limits closer than 1 mm are widened to
  /// 1000 mm around their centre (not below 0), a range without depth images is refused.
  void SetDepthRange_(double smallest, double largest);
  /// One Gauss-Newton step of a stage over all images: 0, or a negative code.
  int EstimationIteration_(int stage, double& expectedImprovement);

  // ---- residual export ----
  /// "residuals.mat" and "residualsMean.mat" of the depth images: 0, or -1 before the depth
  /// stage or when a rendering fails.
  int WriteResiduals();
  /// The depth-error plot of the last export (mode 0..5: residual, rest or intensity error,
  /// 3..5 with the image names), with the depth model's error curve when asked for.
  void DrawDepthErrorPlot(TARV::ImageBase& out, bool withModel, int mode);
  /// Measured over estimated depth of the last export with the depth model's curve.
  void DrawDepthFunctionPlot(TARV::ImageBase& out);
  /// Axis ranges of the two plots: x from, x to, y from, y to.
  /// Depths, then errors; the errors fitted to the means and deviations that plot `mode` draws
  /// and to `curve`, when there are any.
  std::vector<double> GetDepthErrorPlotRanges_(int mode = -1,
                                               const std::vector<double>& curve = {}) const;
  std::vector<double> GetDepthFunctionPlotRanges_() const;

  // ---- parameter model (used by the stages; public for them and their tests) ----
  void IncrementParameter_(unsigned index, double step);
  int GetParameterIndices_(int image, std::vector<unsigned>& out, bool withModelBlock,
                           bool depthIntensityOnly);
  double GetParameterStep_(unsigned index, int image);
  int GetImageSize_(int image, int& width, int& height);
  void GetPoseC_(int pose, TARV::Vector3& centre);
  void GetPoseRotation_(int pose, TARV::Matrix3x3<double>& rotation);
  void FoldRotationIncrements_();
  /// Total number of values of all blocks.
  unsigned GetParameterCount_() const;
  /// Global index of value 0 of the first block of a kind (0 intrinsics ... 4 depth-intensity).
  unsigned GetKindOffset_(int kind) const;
  /// Number of values a stage estimates.
  unsigned GetStageParameterCount_(int stage) const;

  /// The worker's pause point: a pending request becomes paused, then it waits while paused.
  /// False when the estimator is being destroyed.
  bool PauseHandshake_();

  // ---- model blocks as the camera models take them ----
  int GetDepthParams_(int image, std::vector<double>& out);
  int GetIntensityParams_(int image, std::vector<double>& out);
  int GetDepthIntensityCalibParams_(int image, std::vector<double>& out);
  static void ApplyIntensityParams_(const std::vector<double>& params, TARV::Image<float>& image);
  void ApplyDepthModel_(const std::vector<double>& params, TARV::Image<float>& depth,
                        const TARV::Image<unsigned char>& valid);

  // ---- rendering ----
  /// Renders the board as the image's camera sees it: distances for a depth image, grey
  /// values otherwise, with the valid-pixel mask. 0 or negative.
  int Render_(unsigned image, TARV::Image<float>& rendered, TARV::Image<unsigned char>& mask,
              bool applyDepthModel, bool allValid, bool noOutput);
  int RenderDepthSW_(unsigned image, TARV::Image<float>& rendered, TARV::Image<unsigned char>& mask,
                     bool applyDepthModel, bool allValid, bool noOutput);
  int RenderIntensitySW_(unsigned image, TARV::Image<float>& rendered,
                         TARV::Image<unsigned char>& mask, bool allValid, bool noOutput);
  /// Replaces an image by its Gaussian smoothing of `sigma` whose kernel keeps the taps down to
  /// `ratio` of the centre's.
  static void Smooth_(TARV::Image<float>& image, double sigma, double ratio);
  /// The board area every pixel of an image covers at the current estimate, unblurred and over
  /// the whole image (grey levels 0 to 255), with the pixels that see the valid area. 0 or -1.
  int RenderCoverage_(unsigned image, TARV::Image<float>& coverage,
                      TARV::Image<unsigned char>& mask);
  /// An off-screen context with the objects that live in it: the camera's buffers, warp
  /// lookups and programs, and the scenes' programs. An OpenGL rendering takes one for itself,
  /// so renderings on several threads draw side by side, each in a context of its own.
  struct OffscreenRenderer {
    ContextPBuffer offscreenContext;
    std::unique_ptr<GLProjection> glProjection;
    BoardPointScene checkerboardScene;
    SceneThreeDOutWrapper validAreaScene;
    ~OffscreenRenderer();
  };
  /// An off-screen renderer taken for one rendering on the calling thread; given back, with the
  /// thread's hold on its context let go of, when the lease goes. An idle renderer is taken, else
  /// a new one is set up; when that fails while other threads hold renderers, the lease waits
  /// for one of theirs.
  class OffscreenLease {
   public:
    explicit OffscreenLease(DepthCalibration& estimator);
    ~OffscreenLease();
    OffscreenLease(const OffscreenLease&) = delete;
    OffscreenLease& operator=(const OffscreenLease&) = delete;
    /// Null when no renderer exists and none could be set up.
    OffscreenRenderer* get() const { return renderer_.get(); }

   private:
    DepthCalibration& estimator_;
    std::unique_ptr<OffscreenRenderer> renderer_;
  };
  /// Sets up one more off-screen renderer, with the board textures the first time; 0, or -1
  /// when its buffer cannot be created (the next rendering tries again).
  int InitOffscreenRendering_(std::unique_ptr<OffscreenRenderer>& renderer);
  int RenderOpenGL_(unsigned image, TARV::Image<float>& rendered, TARV::Image<unsigned char>& mask,
                    bool isDepth, bool applyDepthModel, bool allValid, bool noOutput);
  /// The board corners (plane kBoardPlaneZ) through the image's current camera, in corner order;
  /// drawn over the image and published while "Show Reprojection" is on, or with `publish`.
  int ReprojectCorners_(int image, std::vector<TARV::HomgPoint2D>& out, bool publish = false);
  void SWDistortIntensity_(int image, TARV::Image<float>& depth,
                           const TARV::Image<float>& intensity,
                           const TARV::Image<unsigned char>& mask);
  void SWUnDistortIntensity_(int image, TARV::Image<float>& depth,
                             const TARV::Image<float>& intensity,
                             const TARV::Image<unsigned char>& mask);
  /// Name of a debug image beside the image file: DIR/IIIII-CCCCC<kind>BASE.EXT.
  std::string DebugImageName_(int image, const std::string& kind) const;

  // ---- residuals and normal equations ----
  int ComputeNormalEquationSystemReprojection_(int image, TARV::Matrix<double>& N,
                                               TARV::Vector<double>& y, double& sumOfSquares,
                                               double& variance, bool withDepthBlocks);
  double ComputeOmegaReprojection_(int image);
  int ComputeNormalEquationSystemRendering_(unsigned image, TARV::Matrix<double>& N,
                                            TARV::Vector<double>& y, double& sumOfSquares,
                                            double& variance, bool withIntensityBlocks);
  double ComputeOmegaRendering_(unsigned image);
  int DetermineMinMaxDepthRange(double& smallest, double& largest);
  /// Sets every intensity block to the offset and gain that fit its images' rendered boards to
  /// the measured ones best (least squares over the valid pixels), at the current geometry.
  /// A block whose images show no contrast keeps its values. 0, or the negative code of a
  /// failed rendering (every block unchanged).
  int FitIntensityParameters_();
  /// The line search's measured improvement of a rendered image: the sum over the pixels that
  /// both its last normal equations and the rendering at the current estimate count of the
  /// squared residual there minus the squared residual now. Pixels that enter or leave the
  /// board's valid area carry residuals of their own (a real board's margin, blur, lighting), so
  /// costs over the two renderings' own pixels would jump with every such pixel and hide the
  /// step's effect. False when the rendering fails.
  bool RenderingImprovement_(unsigned image, double& improvement);
  int DetermineMinMaxIntensityNormalization(std::vector<double>& depths,
                                            std::vector<double>& minIntensity,
                                            std::vector<double>& maxIntensity,
                                            std::vector<double>& radii,
                                            std::vector<double>& radialMean);
  int ComputeNormalEquationSystemIntensity_(int image, TARV::Matrix<double>& N,
                                            TARV::Vector<double>& y, double& sumOfSquares,
                                            double& variance);
  double ComputeOmegaIntensity_(int image);

  // ---- class-wide progress state ----
  static std::atomic<bool> running;
  static std::atomic<bool> finished;
  static std::atomic<bool> newResult;
  static std::atomic<bool> renderingStageEntered;
  static std::atomic<bool> depthStageReached;
  static std::atomic<bool> intensityStageReached;
  static std::atomic<bool> intensityCalibrationOn;
  static std::atomic<int> iterationCount;
  static std::atomic<int> debugImageCounter;
  static double reprojectionThreshold;
  static double depthThreshold;
  static double renderingThreshold;
  static double intensityThreshold;

  // ---- the estimate and its images ----
  std::atomic<int> lastResult;
  std::vector<std::vector<double>> intrinsics;
  std::vector<std::vector<double>> poses;
  std::vector<TARV::RMatrix> baseRotations;
  std::vector<std::string> imageFiles;
  std::vector<CornerList> imageCorners;
  std::vector<int> imagePose;
  std::vector<int> imageRigPose;
  std::vector<bool> imageInRig;
  std::vector<int> imageCamera;
  std::vector<TARV::Projection> imageProjections;
  std::vector<bool> imageHasProjection;
  std::vector<std::pair<int, int>> cameraImageSizes;
  std::vector<bool> imageIsDepth;
  std::vector<bool> imageIsSpherical;
  std::vector<int> imageModelBlock;
  /// Depth image -> intensity image of the same time-of-flight frame.
  std::map<int, int> pairedImage;
  std::vector<int> imageDepthIntensityBlock;
  std::vector<std::vector<double>> depthParams;
  std::vector<std::vector<double>> depthIntensityParams;
  std::vector<bool> imageHasDepthBlock;
  std::vector<std::vector<double>> intensityParams;
  int cornersX = 0;
  int cornersY = 0;
  double squareSize = 0.0;
  bool topLeftBlack = false;
  bool whiteOnly = false;
  bool softwareRendering = false;
  std::atomic<bool> publishDisplayImage;
  std::atomic<bool> saveDebugImages;
  std::atomic<bool> paused;
  std::string status;
  /// Iterations of the running stage so far, counted for the status text.
  int stageIteration = 0;
  bool displayImageTaken = true;
  std::atomic<bool> pauseRequest;
  /// The textured board quad and the white valid-area quad (board frame, z = 0).
  TARV::ThreeDOut checkerboardObject;
  TARV::ThreeDOut validAreaObject;
  TARV::Image<unsigned char> checkerboardTexture;
  TARV::Image<unsigned char> validMask;
  /// The off-screen renderers no rendering holds now, set up as the renderings need them.
  std::vector<std::unique_ptr<OffscreenRenderer>> idleRenderers_;
  /// Renderers set up so far, idle or held, and renderings waiting for one to come back
  /// (renderMutex).
  unsigned renderersMade_ = 0, renderingsWaiting_ = 0;
  std::condition_variable rendererReturned_;
  /// Whether an off-screen renderer was set up.
  std::atomic<bool> offscreenReady{false};
  /// Per image, measured minus rendered at the last normal equations of a rendering stage (NaN
  /// outside that rendering's mask); the line search compares with them.
  std::map<unsigned, std::vector<float>> baseResiduals_;
  TARV::Image<unsigned char> displayImage;
  std::thread workerThread;
  /// Recursive: the readers compose the pose while they already hold it.
  std::recursive_mutex parameterMutex;
  std::mutex renderMutex;
  std::mutex displayImageMutex;
  int depthModel = 2;
  int radialModel = 0;
  double minDepth = 0.0;
  double maxDepth = 7500.0;
  std::vector<double> intensityNormMin;
  std::vector<double> intensityNormMax;
  std::vector<double> intensityNormDepths;
  std::vector<double> intensityNormRadii;
  std::vector<double> intensityNormRadialMean;
  double plotDepthMin = 7500.0;
  double plotDepthMax = 0.0;
  double plotErrorMax = 0.0;
  int depthCount = 10;
  int intensityCount = 2;
  int depthIntensityCount = 3;
  int intrinsicCount = 6;
  int poseCount = 6;
  std::vector<double> cameraRadius;
  /// Per camera: the largest ray angle (radians) of a spherical camera, which a lens of more
  /// than 180 degrees takes beyond a right angle; 0 for a perspective camera.
  std::vector<double> cameraMaxAngle;

  // ---- residual tables of the last export ----
  std::vector<double> pixelMeasuredDepth, pixelEstimatedDepth, pixelResidual, pixelRestError,
      pixelIntensityError;
  std::vector<double> meanMeasuredDepth, meanEstimatedDepth, meanResidual, meanRestError,
      meanIntensityError, stdResidual, stdRestError, stdIntensityError;
  /// Keeps an export and a reader of the tables apart.
  std::mutex statisticsMutex;

  /// Sleep step of a paused worker (one second; tests shorten it).
  int pauseStepMs = 1000;

 private:
  /// Appends the per-image record shared by the four AddImage forms.
  int AddImage_(const std::string& file, const CornerList& corners, bool isDepth, bool isSpherical,
                bool hasDepthBlock, int camera, int pose, int rigPose, bool inRig,
                const TARV::Projection* projection, int modelBlock, int depthIntensityBlock);
  /// Kind (0 intrinsics ... 4 depth-intensity), block and value of a global index; false at
  /// or beyond the total.
  bool Locate_(unsigned index, int& kind, int& block, int& value) const;
  /// A block's values as the calling thread sees them: with the value its ParameterMove moves
  /// (the caller holds parameterMutex).
  std::vector<double> SeenBlock_(int kind, int block, const std::vector<double>& values) const;
  /// Pose of an image without taking the lock (the caller holds it).
  void ComposePose_(int image, TARV::RMatrix& rotation, TARV::Vector3& centre);
  /// The intensity model of a depth camera: calibration values and normalisation tables.
  void SetIntensityPart_(int image, TARV::ProjectionParametersBase* camera);
  /// Publishes an 8-bit image for the GUI.
  void PublishDisplayImage_(const TARV::Image<unsigned char>& image);
  /// Display and debug output of a renderer: the measured image with the rendered values
  /// inside the mask.
  void RenderOutput_(unsigned image, const TARV::Image<float>& rendered,
                     const TARV::Image<unsigned char>& mask, const std::string& kind);
  /// A float image of another colour model becomes grey (through RGB).
  static void GreyInPlace_(TARV::Image<float>& image);
  /// An image comparison: the image as it stands rendered by `render` into `base` and `mask`
  /// (its code in `baseResult`), and side by side with it every parameter moved by its step
  /// either way, rendered, moved back. The system compares `measured` with the base rendering
  /// and holds the derivatives. 0, or the code of a failed rendering.
  int DeriveByRendering_(
      int image, const std::vector<unsigned>& params, const TARV::Image<float>& measured,
      TARV::Image<float>& base, TARV::Image<unsigned char>& mask, int& baseResult,
      std::unique_ptr<PixelNormalEquations>& system,
      const std::function<int(TARV::Image<float>&, TARV::Image<unsigned char>&)>& render);
  /// The camera's intensity-dependent depth term, or its inverse, at the masked pixels.
  void ApplyIntensityTerm_(int image, TARV::Image<float>& depth,
                           const TARV::Image<float>& intensity,
                           const TARV::Image<unsigned char>& mask, bool inverse);
  /// An image's measured values as grey floats (the distance of a depth image), loaded at the
  /// first call of a run: the files do not change while the worker runs. Empty when the file
  /// cannot be loaded.
  std::shared_ptr<const TARV::Image<float>> MeasuredImage_(unsigned image, bool depth);
  /// The rays of the image's camera P for the board trace: kept per camera until its intrinsics
  /// change, so that the renderings of moved poses and model values trace the same rays. None
  /// while this thread moves one of the camera's intrinsics.
  std::shared_ptr<const BoardTrace::PixelRays> PixelRays_(unsigned image, const TARV::Projection& P,
                                                          unsigned w, unsigned h);
  /// The start of a software rendering: both outputs of the image's size, all zero, and the
  /// board traced through its current camera. 0 or -1.
  int TraceForRendering_(unsigned image, TARV::Image<float>& rendered,
                         TARV::Image<unsigned char>& mask, BoardTrace& trace);
  /// Traces the board through the image's camera P with its kept rays.
  void TraceBoard_(unsigned image, const TARV::Projection& P, unsigned w, unsigned h,
                   BoardTrace& trace);
  /// Threads for the renderings now: one while debug images are saved (they are numbered in
  /// rendering order).
  unsigned RenderThreads_() const;
  /// Renders a depth image and its paired intensity image and corrects the depth by the
  /// intensity; 0 or the failed rendering's code with failedImage naming it.
  int RenderIntensityCorrected_(int image, TARV::Image<float>& depth,
                                TARV::Image<unsigned char>& mask, int& failedImage);
  /// The worker's body.
  void EstimationThreadFunction_();
  /// Applies f times the step to the stage's parameters.
  void ApplyStep_(unsigned offset, const TARV::Vector<double>& step, double f);
  /// Factor of the grey variance of an image in the rendering stage: the square of its gain
  /// where that exceeds 1, else 1.
  double GreyUnitSquared_(unsigned image);

  /// Runs one stage until its expected improvement falls below the threshold; false when the
  /// worker has to end (error or stop).
  bool RunStage_(int stage, double threshold);
  /// Whether every camera's corners after a corner stage lie within kCornerRmsLimit; else the
  /// failure is recorded.
  bool CornersAcceptable_(int stage);
  /// Sets the near and far planes of the off-screen camera to the board's depth range over every
  /// image's current camera, with a margin; false (the failure recorded) when an image's board
  /// lies wholly behind its perspective camera, where no rendering can show it.
  bool UpdateClipRange_(int stage);

  /// Near and far planes of the off-screen camera (mm), once UpdateClipRange_ has set them
  /// (under parameterMutex).
  double clipNear_ = 500.0;
  double clipFar_ = 8000.0;
  std::atomic<bool> clipRangeSet_{false};

  DepthCalibrationFailure failure_;

  std::atomic<bool> stopRequest;
  static std::atomic<DepthCalibrationReporter*> reporter_;

  /// The camera an image's blur belongs to: its intrinsics block, or for a camera of fixed
  /// intrinsics, -1 for the first camera of the rig and -2 - its relative pose for the others.
  int LensKey_(unsigned image) const;
  /// The blur the renderers apply to the image's grey rendering (under parameterMutex).
  double LensBlurOf_(unsigned image);
  struct LensBlurFit {
    double sigma = kDefaultLensBlur;
    bool determined = false;
  };
  /// Per LensKey_: the camera's fitted blur; a camera without an entry has the default.
  std::map<int, LensBlurFit> lensBlur_;

  /// SetRenderThreads.
  unsigned renderThreads_;
  /// The measured images of the run, by image and kind (distance or grey).
  std::map<std::pair<unsigned, bool>, std::shared_ptr<const TARV::Image<float>>> measured_;
  std::mutex measuredMutex_;
  /// Per camera key (camera index, or -1 - image for an image with a camera of its own): the
  /// rays with the intrinsics and size they were traced for, the latest used first. A camera
  /// keeps the rays of its estimate and of every intrinsic moved either way for a difference
  /// quotient, which all its images of an iteration render with.
  struct CameraRays {
    std::vector<double> intrinsics;
    unsigned w = 0, h = 0;
    std::shared_ptr<const BoardTrace::PixelRays> rays;
  };
  std::map<int, std::list<CameraRays>> pixelRays_;
  std::mutex pixelRaysMutex_;
};

}  // namespace KOV
