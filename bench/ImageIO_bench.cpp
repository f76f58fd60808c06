// Image file loading and saving on a 1920x1080 colour image: a PNG loaded through ImageIO::Load
// (ImageMagick underneath) beside cv::imread of the same file, and the native ".kov" file saved
// and loaded through ImageIO. The files are made once in a scratch directory; the load targets
// are reused, as the calibration reuses its images for equal sizes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Base/Image/ImageBase.h"
#include "Base/Image/ImageIO.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A camera-like picture: smooth colour fields, sensor noise and hard edges, so that the PNG
// compresses as photographs do rather than as a flat pattern.
cv::Mat Picture() {
  cv::Mat noise(kHeight, kWidth, CV_8UC3);
  cv::RNG rng(42);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
  cv::Mat picture;
  cv::GaussianBlur(noise, picture, cv::Size(31, 31), 9);
  cv::normalize(picture, picture, 0, 255, cv::NORM_MINMAX);
  for (int y = 0; y < kHeight; y += 120) {
    cv::rectangle(picture, cv::Rect(0, y, kWidth, 60), cv::Scalar(20, 20, 20), cv::FILLED);
  }
  cv::Mat grain(kHeight, kWidth, CV_8UC3);
  rng.fill(grain, cv::RNG::NORMAL, 0, 3);
  return picture + grain;
}

// The benchmark files, made on first use and removed at exit.
class Files {
 public:
  static const Files& Get() {
    static const Files files;
    return files;
  }
  std::string png;
  std::string kov;

 private:
  Files() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kov_bench_imageio_XXXXXX").string();
    dir_ = mkdtemp(pattern.data()) ? pattern : std::string(".");
    png = dir_ + "/picture.png";
    kov = dir_ + "/picture.kov";
    cv::imwrite(png, Picture());
    TARV::ImageBase image;
    TARV::ImageIO::Load(png, image);
    TARV::ImageIO::Save(kov, image);
  }
  ~Files() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  std::string dir_;
};

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 3);
}

void LoadWithImageIO(benchmark::State& state, const std::string& path) {
  TARV::ImageBase image;
  for (auto _ : state) {
    if (TARV::ImageIO::Load(path, image) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image.GetImageData());
  }
  SetBytes(state);
}

void BM_LoadPng_ImageIO(benchmark::State& state) {
  LoadWithImageIO(state, Files::Get().png);
}

void BM_LoadPng_OpenCV(benchmark::State& state) {
  const std::string& png = Files::Get().png;
  for (auto _ : state) {
    cv::Mat image = cv::imread(png, cv::IMREAD_UNCHANGED);
    if (image.empty()) state.SkipWithError("imread failed");
    benchmark::DoNotOptimize(image.data);
  }
  SetBytes(state);
}

void BM_SaveKov_ImageIO(benchmark::State& state) {
  TARV::ImageBase image;
  TARV::ImageIO::Load(Files::Get().png, image);
  const std::string target = Files::Get().kov + ".saved.kov";
  for (auto _ : state) {
    if (TARV::ImageIO::Save(target, image) != 0) state.SkipWithError("save failed");
  }
  SetBytes(state);
}

void BM_LoadKov_ImageIO(benchmark::State& state) {
  LoadWithImageIO(state, Files::Get().kov);
}

BENCHMARK(BM_LoadPng_ImageIO)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadPng_OpenCV)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveKov_ImageIO)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadKov_ImageIO)->Unit(benchmark::kMillisecond);

}  // namespace
