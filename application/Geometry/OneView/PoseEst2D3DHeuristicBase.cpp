#include "Geometry/OneView/PoseEst2D3DHeuristicBase.h"

namespace KOV {

PoseEst2D3DHeuristicBase::PoseEst2D3DHeuristicBase() = default;

PoseEst2D3DHeuristicBase::~PoseEst2D3DHeuristicBase() = default;

}  // namespace KOV
