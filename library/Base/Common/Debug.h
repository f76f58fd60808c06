#pragma once

namespace TARV {

/// Common base of the decompositions, transforms, images and estimators. It carries no state and
/// produces no output; subclasses name their debug levels for readers of the code only.
class Debug {};

}  // namespace TARV
