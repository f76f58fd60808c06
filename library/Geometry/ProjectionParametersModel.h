#pragma once
// The operations that every concrete camera model provides itself.
//
// ProjectionParametersBase holds what all cameras share and leaves the mapping between rays
// and image points to the models. So every model answers the same set of operations in its
// own way: it projects (both forms of ProjectLocal) and unprojects (UnProjectLocal,
// UnProjectToPoint), adds and removes its lens distortion (Distort, Undistort), follows a
// resampled image (both forms of Rescale), copies itself (copy constructor, Clone) and reads
// and writes its own XML element. The declarations of that set are the same for every model,
// so a model's class declares them in one line:
//
//   class ProjectionParametersX : public ProjectionParametersBase {
//    public:
//     ProjectionParametersX();
//     KOV_CAMERA_MODEL_OPERATIONS(ProjectionParametersX);
//     ... what only this model has ...
//   };
//
// and the model's header says how it answers them where the base's comments do not. Assigning
// a ProjectionParametersBase to a model (the base's operator=) copies only the base part.

#include <string>

#include "Geometry/ProjectionParametersBase.h"

#define KOV_CAMERA_MODEL_OPERATIONS(Model)                                                   \
  Model(const Model& other);                                                                 \
  ~Model() override;                                                                         \
  using ProjectionParametersBase::operator=;                                                 \
  ProjectionParametersBase* Clone() const override;                                          \
  int ProjectLocal(const Vector3& X, HomgPoint2D& p, bool IgnoreDistortion) const override;  \
  HomgPoint2D ProjectLocal(const Vector3& X, bool IgnoreDistortion) const override;          \
  Vector3 UnProjectLocal(const HomgPoint2D& p, bool IgnoreDistortion) const override;        \
  HomgPoint3D UnProjectToPoint(const HomgPoint2D& p, double distance, bool IgnoreDistortion) \
      const override;                                                                        \
  void Distort(HomgPoint2D& p) const override;                                               \
  void Undistort(HomgPoint2D& p) const override;                                             \
  void Rescale(unsigned int width, unsigned int height) override;                            \
  void Rescale(double ratio, double offset) override;                                        \
  int XMLGetClassName(std::string& className, double& version) override;                     \
  int XMLOut(xmlNodePtr node, XMLIO& io) override;                                           \
  int XMLIn(xmlNodePtr node, XMLIO& io) override
