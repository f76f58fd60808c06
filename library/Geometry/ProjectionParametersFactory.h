#pragma once
// Creates camera models by their class name, the name of their element in projection files.
//
// The rig builds one factory whenever it needs cameras and discards it afterwards. The factory
// knows the names of all camera models of the system; a model whose class is not part of this
// build is reported like an unknown name.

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
    Creator create;  // null while the model is not built
  };
  static const Entry kEntries_[];
};

}  // namespace TARV
