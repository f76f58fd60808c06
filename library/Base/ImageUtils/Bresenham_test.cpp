/*
 * Tests the first-octant circle points, the eight-way expansion's visit counts and order, and the
 * octant classification of line directions. It also checks known line point sets, every octant's
 * walk against the ideal line, and EightWaySymmetry's round trip and invalid-octant handling.
 * Collect drains any iterator that offers GetNext(PixelPoint<int>&).
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Base/ImageUtils/BresenhamCircle.h"
#include "Base/ImageUtils/BresenhamCircleEightWay.h"
#include "Base/ImageUtils/BresenhamLine.h"
#include "Base/ImageUtils/EightWaySymmetry.h"

namespace TARV {

// Defined in TARV so that gtest finds it through argument-dependent lookup and prints points as
// (x, y) in failure messages.
void PrintTo(const PixelPoint<int>& p, std::ostream* os) {
  *os << "(" << p.x << ", " << p.y << ")";
}

namespace {

using Points = std::vector<PixelPoint<int>>;

template <class Iterator>
Points Collect(Iterator iterator) {
  Points points;
  for (PixelPoint<int> p; iterator.GetNext(p);) {
    points.push_back(p);
    if (points.size() > 100000) break;  // a runaway iteration fails below instead of hanging
  }
  return points;
}

TEST(BresenhamCircle, FirstOctantPoints) {
  struct Case {
    int cx, cy, radius;
    Points expected;
  } const cases[] = {
      {0, 0, 3, {{0, 3}, {1, 2}, {2, 1}}},
      {0, 0, 5, {{0, 5}, {1, 5}, {2, 4}, {3, 3}}},
      {0, 0, 1, {{0, 1}, {1, 0}}},
      {0, 0, 0, {{0, 0}}},
      {10, 20, 3, {{10, 23}, {11, 22}, {12, 21}}},
      {0, 0, -2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("radius " + std::to_string(c.radius));
    EXPECT_EQ(Collect(BresenhamCircle(c.cx, c.cy, c.radius)), c.expected);
  }
}

// How often the eight-way iteration visits each point, relative to the centre.
std::map<std::pair<int, int>, int> Visits(int cx, int cy, int radius) {
  std::map<std::pair<int, int>, int> visits;
  for (const PixelPoint<int>& p : Collect(BresenhamCircleEightWay(cx, cy, radius)))
    ++visits[{p.x - cx, p.y - cy}];
  return visits;
}

TEST(BresenhamCircleEightWay, VisitsEverySymmetricPoint) {
  const std::map<std::pair<int, int>, int> radius3 = {
      {{0, 3}, 2},  {{0, -3}, 2}, {{3, 0}, 2},   {{-3, 0}, 2},  {{1, 2}, 2},  {{2, 1}, 2},
      {{1, -2}, 2}, {{2, -1}, 2}, {{-1, -2}, 2}, {{-2, -1}, 2}, {{-1, 2}, 2}, {{-2, 1}, 2}};
  EXPECT_EQ(Visits(7, -4, 3), radius3);
  // Radius 0 gives the single offset (0, 0), and all eight of its reflections land on the centre.
  EXPECT_EQ(Visits(0, 0, 0), (std::map<std::pair<int, int>, int>{{{0, 0}, 8}}));

  // The phases come in the documented order after each octant step.
  const Points first = Collect(BresenhamCircleEightWay(0, 0, 5));
  ASSERT_GE(first.size(), 16u);
  // Points 8..15 are the eight reflections of the second offset, (1, 5).
  const Points second(first.begin() + 8, first.begin() + 16);
  EXPECT_EQ(second,
            (Points{{1, 5}, {5, 1}, {1, -5}, {5, -1}, {-1, -5}, {-5, -1}, {-1, 5}, {-5, 1}}));
  // The radius-5 octant has 4 offsets, each giving 8 points.
  EXPECT_EQ(first.size(), 32u);

  // Radius 5: the point on the y axis comes twice, its neighbour once.
  const auto visits5 = Visits(0, 0, 5);
  EXPECT_EQ(visits5.at({0, 5}), 2);
  EXPECT_EQ(visits5.at({1, 5}), 1);
  EXPECT_EQ(visits5.at({3, 3}), 2);
  EXPECT_TRUE(Collect(BresenhamCircleEightWay(0, 0, -3)).empty());
}

TEST(BresenhamLine, OctantsOfDirections) {
  struct Case {
    int dx, dy, octant;
  } const cases[] = {
      {5, 2, 8},  {5, 5, 7},  {2, 5, 7},   {0, 0, 7},   {0, 5, 7},   {5, 0, 8},
      {5, -2, 1}, {5, -5, 2}, {2, -5, 2},  {0, -5, 2},  {-5, 2, 5},  {-5, 5, 6},
      {-2, 5, 6}, {-5, 0, 5}, {-5, -2, 4}, {-5, -5, 3}, {-2, -5, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BresenhamLine::GetOctant(10, 20, 10 + c.dx, 20 + c.dy), c.octant)
        << "dx " << c.dx << " dy " << c.dy;
  }
}

TEST(BresenhamLine, KnownPointSets) {
  struct Case {
    PixelPoint<int> start, end;
    Points expected;
  } const cases[] = {
      {{0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {{3, 1}, {0, 0}, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {{2, 2}, {2, 5}, {{2, 2}, {2, 3}, {2, 4}, {2, 5}}},
      {{4, 0}, {0, 4}, {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, 4}}},
      {{5, 5}, {5, 5}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Collect(BresenhamLine(c.start, c.end)), c.expected);
  }
}

// In every octant: from start to end, one step in the major direction per point, never more
// than one in the minor one, and never further than half a pixel from the ideal line.
TEST(BresenhamLine, WalksEveryOctantFromStartToEnd) {
  const PixelPoint<int> start{50, 40};
  // The first eight ends lie in the eight octants, and the last two are a pure vertical and a pure
  // horizontal segment.
  const PixelPoint<int> ends[] = {{57, 37}, {53, 31}, {47, 31}, {43, 37}, {43, 43},
                                  {47, 49}, {53, 49}, {57, 43}, {50, 30}, {40, 40}};
  for (const PixelPoint<int>& end : ends) {
    SCOPED_TRACE("to (" + std::to_string(end.x) + ", " + std::to_string(end.y) + ")");
    const Points points = Collect(BresenhamLine(start, end));
    const int dx = end.x - start.x, dy = end.y - start.y;
    const int major = std::max(std::abs(dx), std::abs(dy));
    ASSERT_EQ(points.size(), static_cast<std::size_t>(major) + 1);
    EXPECT_EQ(points.front(), start);
    EXPECT_EQ(points.back(), end);
    for (std::size_t i = 1; i < points.size(); ++i) {
      const int sx = points[i].x - points[i - 1].x, sy = points[i].y - points[i - 1].y;
      EXPECT_LE(std::abs(sx), 1);
      EXPECT_LE(std::abs(sy), 1);
      EXPECT_EQ(std::max(std::abs(sx), std::abs(sy)), 1);
      // Distance to the line along the minor axis, in units of the major step.
      const double t = static_cast<double>(i) / major;
      const double idealX = start.x + t * dx, idealY = start.y + t * dy;
      EXPECT_LE(std::abs(points[i].x - idealX), 0.5 + 1e-12);
      EXPECT_LE(std::abs(points[i].y - idealY), 0.5 + 1e-12);
    }
  }
}

TEST(EightWaySymmetry, MapsEachOctantAndBack) {
  // (3, 1) sent through each octant's transform.
  const std::pair<int, int> transformed[] = {{3, -1}, {-1, 3}, {-1, -3}, {-3, -1},
                                             {-3, 1}, {1, -3}, {1, 3},   {3, 1}};
  for (int octant = 1; octant <= 8; ++octant) {
    SCOPED_TRACE("octant " + std::to_string(octant));
    int u = 0, v = 0;
    EightWaySymmetry<int>::Transform(octant, 3, 1, u, v);
    EXPECT_EQ(std::make_pair(u, v), transformed[octant - 1]);
    int x = 0, y = 0;
    EightWaySymmetry<int>::InverseTransform(octant, u, v, x, y);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(3, 1));
  }
}

TEST(EightWaySymmetry, InvalidOctantsLeaveTheOutputs) {
  struct Case {
    int octant;
    const char* report;
  } const cases[] = {
      {0, "Invalid LineType, maybe wrong slope in EpipolarLine"},
      {9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("octant " + std::to_string(c.octant));
    int u = 7, v = 8;
    testing::internal::CaptureStdout();
    EightWaySymmetry<int>::Transform(c.octant, 1, 2, u, v);
    EightWaySymmetry<int>::InverseTransform(c.octant, 1, 2, u, v);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(u, 7);
    EXPECT_EQ(v, 8);
    if (*c.report == '\0') {
      EXPECT_EQ(output, "");
    } else {
      EXPECT_NE(output.find(std::string("TARV::EightWaySymmetry<int>::Transform\n  ") + c.report),
                std::string::npos)
          << output;
      EXPECT_NE(
          output.find(std::string("TARV::EightWaySymmetry<int>::InverseTransform\n  ") + c.report),
          std::string::npos)
          << output;
    }
  }
}

}  // namespace
}  // namespace TARV
