#include "Geometry/ProjectionParametersFactory.h"

#include "Base/Common/Diagnostics.h"
#include "Geometry/ProjectionParametersCylindric.h"
#include "Geometry/ProjectionParametersGreatCircles.h"
#include "Geometry/ProjectionParametersPerspective.h"
#include "Geometry/ProjectionParametersPerspectiveDepth.h"
#include "Geometry/ProjectionParametersProjective.h"
#include "Geometry/ProjectionParametersSpherical.h"
#include "Geometry/ProjectionParametersZoom.h"

namespace TARV {

namespace {

template <class Model>
ProjectionParametersBase* CreateModel() {
  return new Model();
}

}  // namespace

// Every camera class of the system, in this order. A model added to the build replaces its
// nullptr by CreateModel<ItsClass>.
const ProjectionParametersFactory::Entry ProjectionParametersFactory::kEntries_[] = {
    {"ProjectionParametersPerspective", &CreateModel<ProjectionParametersPerspective>},
    {"ProjectionParametersPerspectiveDepth", &CreateModel<ProjectionParametersPerspectiveDepth>},
    {"ProjectionParametersProjective", &CreateModel<ProjectionParametersProjective>},
    {"ProjectionParametersSpherical", &CreateModel<ProjectionParametersSpherical>},
    {"ProjectionParametersCylindric", &CreateModel<ProjectionParametersCylindric>},
    {"ProjectionParametersGreatCircles", &CreateModel<ProjectionParametersGreatCircles>},
    {"ProjectionParametersZoom", &CreateModel<ProjectionParametersZoom>},
    {"ProjectionParametersSphericalSimple", nullptr},
};

ProjectionParametersFactory::ProjectionParametersFactory() = default;

ProjectionParametersBase* ProjectionParametersFactory::Create(const std::string& className) {
  for (const Entry& entry : kEntries_)
    if (className == entry.className && entry.create != nullptr) return entry.create();
  KOV_ERR("Invalid projection parameters class: " << className);
  return nullptr;
}

}  // namespace TARV
