// Renders the sample project that ships with the program: a rig of two colour cameras and one
// time-of-flight camera looking at a checkerboard of 8 × 6 inner corners (40 mm squares) in
// five positions, with the image list files, the project file and the truth.
//
//   MakeSampleProject DIRECTORY
//
// Every pixel is shaded with 4 × 4 samples through an ideal pinhole camera (no lens
// distortion); the time-of-flight camera records the distance along each pixel's ray (mm) as
// a float image and the board's reflectance as its intensity and amplitude images. The rig
// frame is the frame of colour camera 0.

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Base/Image/Image.h"
#include "Base/Image/ImageIO.h"

namespace {

constexpr int kAcross = 8, kDown = 6;
constexpr double kSquare = 40.0;

struct Camera {
  std::string name;
  int width, height;
  double f, cx, cy;
  cv::Matx33d rotation;  // camera to rig
  cv::Vec3d centre;      // in the rig frame, mm
  bool timeOfFlight;
};

struct BoardPose {
  cv::Matx33d rotation;  // board to rig
  cv::Vec3d origin;      // the first inner corner in the rig frame
};

cv::Matx33d Rotation(double rx, double ry, double rz) {
  cv::Matx33d r;
  cv::Rodrigues(cv::Vec3d(rx, ry, rz), r);
  return r;
}

// The board point seen at pixel (u, v), or false when the ray misses the board plane.
bool BoardPoint(const Camera& cam, const BoardPose& board, double u, double v, cv::Vec2d& b,
                double& distance) {
  const cv::Vec3d ray = cam.rotation * cv::Vec3d((u - cam.cx) / cam.f, (v - cam.cy) / cam.f, 1.0);
  const cv::Vec3d normal = board.rotation * cv::Vec3d(0, 0, 1);
  const double denom = normal.dot(ray);
  if (std::abs(denom) < 1e-9) return false;
  const double s = normal.dot(board.origin - cam.centre) / denom;
  if (s <= 0) return false;
  const cv::Vec3d local = board.rotation.t() * (cam.centre + s * ray - board.origin);
  b = cv::Vec2d(local[0] / kSquare, local[1] / kSquare);
  distance = s * std::sqrt(ray.dot(ray));
  return true;
}

// Reflectance 0..1: squares between (-1, -1) and (kAcross, kDown) in square units, a white
// margin of one square around them, grey beyond.
double Shade(const cv::Vec2d& b) {
  if (b[0] < -2 || b[1] < -2 || b[0] > kAcross + 1 || b[1] > kDown + 1) return 0.5;
  if (b[0] < -1 || b[1] < -1 || b[0] >= kAcross || b[1] >= kDown) return 0.92;
  const long parity = static_cast<long>(std::floor(b[0])) + static_cast<long>(std::floor(b[1]));
  return parity % 2 == 0 ? 0.08 : 0.92;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: MakeSampleProject DIRECTORY\n";
    return 1;
  }
  const std::string dir = argv[1];
  const std::vector<Camera> cameras = {
      {"left", 640, 480, 600.0, 320.0, 240.0, Rotation(0, 0, 0), {0, 0, 0}, false},
      {"right", 640, 480, 620.0, 316.0, 244.0, Rotation(0, -0.08, 0), {120, 0, 0}, false},
      {"tof", 176, 144, 180.0, 88.0, 72.0, Rotation(0.02, -0.04, 0), {60, -70, 10}, true},
  };
  std::vector<BoardPose> boards;
  const double tilts[][3] = {{0.25, 0.2, 0.05},
                             {-0.2, 0.3, -0.1},
                             {0.1, -0.3, 0.15},
                             {-0.3, -0.15, 0.0},
                             {0.05, 0.05, 0.3}};
  const double origins[][3] = {
      {-80, -90, 850}, {-60, -70, 950}, {-110, -60, 900}, {-70, -110, 1000}, {-60, -80, 800}};
  for (int i = 0; i < 5; ++i) {
    boards.push_back({Rotation(tilts[i][0], tilts[i][1], tilts[i][2]),
                      cv::Vec3d(origins[i][0], origins[i][1], origins[i][2])});
  }

  std::ofstream truth(dir + "/truth.txt");
  truth << "# camera width height f cx cy centre(x y z, mm, rig frame) rotation vector\n";
  std::ofstream lists[5];
  lists[0].open(dir + "/left.lst");
  lists[1].open(dir + "/right.lst");
  lists[2].open(dir + "/tof-intensity.lst");
  lists[3].open(dir + "/tof-depth.lst");
  lists[4].open(dir + "/tof-amplitude.lst");
  constexpr int n = 4;
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const Camera& cam = cameras[c];
    cv::Vec3d rv;
    cv::Rodrigues(cam.rotation, rv);
    truth << cam.name << ' ' << cam.width << ' ' << cam.height << ' ' << cam.f << ' ' << cam.cx
          << ' ' << cam.cy << ' ' << cam.centre[0] << ' ' << cam.centre[1] << ' ' << cam.centre[2]
          << ' ' << rv[0] << ' ' << rv[1] << ' ' << rv[2] << '\n';
    for (std::size_t s = 0; s < boards.size(); ++s) {
      TARV::Image<unsigned char> grey(cam.width, cam.height, 1);
      TARV::Image<float> depth(cam.width, cam.height, 1);
      for (int y = 0; y < cam.height; ++y) {
        for (int x = 0; x < cam.width; ++x) {
          double sum = 0.0;
          for (int j = 0; j < n; ++j) {
            for (int i = 0; i < n; ++i) {
              cv::Vec2d b;
              double d = 0;
              const bool hit = BoardPoint(cam, boards[s], x - 0.5 + (i + 0.5) / n,
                                          y - 0.5 + (j + 0.5) / n, b, d);
              sum += hit ? Shade(b) : 0.5;
            }
          }
          cv::Vec2d b;
          double d = 0;
          BoardPoint(cam, boards[s], x, y, b, d);
          grey.GetImageData()[y * cam.width + x] =
              static_cast<unsigned char>(std::lround(255.0 * sum / (n * n)));
          depth.GetImageData()[y * cam.width + x] = static_cast<float>(d);
        }
      }
      const std::string stem = cam.name + "-" + std::to_string(s);
      if (!cam.timeOfFlight) {
        TARV::ImageIO::Save(dir + "/" + stem + ".png", grey);
        lists[c] << stem << ".png\n";
        continue;
      }
      TARV::ImageIO::Save(dir + "/" + stem + "-intensity.png", grey);
      TARV::ImageIO::Save(dir + "/" + stem + "-depth.kov", depth);
      lists[2] << stem << "-intensity.png\n";
      lists[3] << stem << "-depth.kov\n";
      lists[4] << stem << "-intensity.png\n";
    }
  }
  for (std::size_t s = 0; s < boards.size(); ++s) {
    cv::Vec3d rv;
    cv::Rodrigues(boards[s].rotation, rv);
    truth << "board" << s << ' ' << boards[s].origin[0] << ' ' << boards[s].origin[1] << ' '
          << boards[s].origin[2] << ' ' << rv[0] << ' ' << rv[1] << ' ' << rv[2] << '\n';
  }
  return 0;
}
