#pragma once
// Uses a camera model the way a rig does, for the harnesses whose readers create cameras:
// projection and unprojection in both mappings, visibility and depth unprojection. Operations
// a model does not provide stop the program by design and are left out; BaseException is the
// documented answer of the unprojections to pixels they cannot map.

#include "Base/Common/BaseException.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersGreatCircles.h"
#include "Geometry/ProjectionParametersProjective.h"
#include "Geometry/ProjectionParametersZoom.h"

namespace fuzzinput {

/// Models whose status form of ProjectLocal stops the program.
inline bool StatusProjectionStops(const TARV::ProjectionParametersBase& camera) {
  return dynamic_cast<const TARV::ProjectionParametersCylindric*>(&camera) != nullptr ||
         dynamic_cast<const TARV::ProjectionParametersProjective*>(&camera) != nullptr ||
         dynamic_cast<const TARV::ProjectionParametersGreatCircles*>(&camera) != nullptr ||
         dynamic_cast<const TARV::ProjectionParametersZoom*>(&camera) != nullptr;
}

template <class Action>
void IgnoreBaseException(Action action) {
  try {
    action();
  } catch (const TARV::BaseException&) {
  }
}

/// Runs `each` for every test pixel and ignore-distortion flag after projecting test points.
template <class PerPixel>
void UseCamera(const TARV::ProjectionParametersBase& camera, PerPixel each) {
  using namespace TARV;
  const HomgPoint2D pixels[] = {HomgPoint2D(0, 0), HomgPoint2D(320.5, 240.25), HomgPoint2D(1e6, -3),
                                HomgPoint2D(5, 5, 0)};
  for (bool linear : {false, true}) {
    HomgPoint2D p;
    if (!StatusProjectionStops(camera)) camera.ProjectLocal(Vector3(0.1, 0.2, 1.0), p, linear);
    camera.ProjectLocal(Vector3(0.0, 0.0, -1.0), linear);
    camera.DoesPointProjectIntoImageLocal(Vector3(-0.4, 0.1, 0.5), p, linear);
    for (const HomgPoint2D& pixel : pixels) {
      IgnoreBaseException([&] { camera.UnProjectLocal(pixel, linear); });
      IgnoreBaseException([&] { camera.UnProjectToPoint(pixel, 2.5, linear); });
      each(pixel, linear);
    }
  }
}

}  // namespace fuzzinput
