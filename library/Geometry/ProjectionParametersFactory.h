#pragma once
// Creates camera models by their class name, the name of their element in projection files,
// and from the records of camera, rig and free-d files.
//
// The rig builds one factory whenever it needs cameras and discards it afterwards. The names
// are compared exactly, case included.

#include <string>

#include "Geometry/CameraData.h"
#include "Geometry/ProjectionParametersBase.h"

namespace TARV {

class ProjectionParametersFactory {
 public:
  ProjectionParametersFactory();

  /// A new default camera of the class whose name equals className exactly (owned by the
  /// caller), or null after the report "Invalid projection parameters class: " className.
  ProjectionParametersBase* Create(const std::string& className);
  /// A new camera (owned by the caller, never null) from a record: spherical when its spherical
  /// flag is set, else a zoom camera when its zoom flag is, else perspective; then image size,
  /// principal point, aspect ratio, centre and the rotation Rx(pitch) Ry(yaw) Rz(roll). A
  /// record whose aspect ratio is not its cell-size ratio (within 1e-8) stops the program; the
  /// readers never produce one. Failures of the model's own setters are reported there.
  ProjectionParametersBase* Create(const CameraData& data);

 private:
  using Creator = ProjectionParametersBase* (*)();
  struct Entry {
    const char* className;
    Creator create;
  };
  static const Entry kEntries_[];
};

}  // namespace TARV
