#pragma once
// Creates camera models by their class name, the name of their element in projection files.
//
// The rig builds one factory whenever it needs cameras and discards it afterwards. The names
// are compared exactly, case included.

#include <string>

#include "Geometry/ProjectionParametersBase.h"

namespace TARV {

class ProjectionParametersFactory {
 public:
  ProjectionParametersFactory();

  /// A new default camera of the class whose name equals className exactly (owned by the
  /// caller), or null after the report "Invalid projection parameters class: " className.
  ProjectionParametersBase* Create(const std::string& className);

 private:
  using Creator = ProjectionParametersBase* (*)();
  struct Entry {
    const char* className;
    Creator create;
  };
  static const Entry kEntries_[];
};

}  // namespace TARV
