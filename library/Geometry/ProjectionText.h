#pragma once
// Readable text form of camera models and rigs, for the console.
//
// A camera prints its common part (dynamic class name, identifier, pose, image size, principal
// point, aspect ratio); each model's operator prints only what its model adds. A rig prints its
// header line, then for every camera the common part followed by the part of the most specific
// model it is (the projective camera only names itself; the panorama models have no part):
//
//   Identifier: front rigvecParameters_.size(): 1
//   TARV::ProjectionParametersPerspective
//   left
//   C:[ 0 0 0 ]
//   Q: [ 0 0 0 1  ]
//   ImageSize:  640 x 480
//   ...
//
// Vectors, quaternions and matrices use their own print forms, which differ between the console
// and other streams; everything else uses the stream's current settings.

#include <ostream>

#include "Geometry/Projection.h"
#include "Geometry/ProjectionParametersBase.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/ProjectionParametersSphericalSimple.h"

namespace TARV {

/// The common part of any camera.
std::ostream& operator<<(std::ostream& os, const ProjectionParametersBase& cam);
/// The perspective part.
std::ostream& operator<<(std::ostream& os, const ProjectionParametersPerspective& cam);
/// The perspective part, then the depth and intensity models.
std::ostream& operator<<(std::ostream& os, const ProjectionParametersPerspectiveDepth& cam);
/// The spherical part: radius, field of view and the angle table.
std::ostream& operator<<(std::ostream& os, const ProjectionParametersSpherical& cam);
/// The simple spherical part: image size, offsets, steps and the rotation copy.
std::ostream& operator<<(std::ostream& os, const ProjectionParametersSphericalSimple& cam);
/// The rig: header, then every camera.
std::ostream& operator<<(std::ostream& os, const Projection& rig);

}  // namespace TARV
