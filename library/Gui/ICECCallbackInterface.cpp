/*
 * Gives the callback interface its destructor and a base method that only reports an error.
 */
#include "Gui/ICECCallbackInterface.h"

#include "Base/Common/Diagnostics.h"

namespace TARV {

ICECCallbackInterface::~ICECCallbackInterface() = default;

void ICECCallbackInterface::CheckerboardSelected(CornerList&, bool, bool) {
  KOV_ERR("error: function of derived class should be called");
}

}  // namespace TARV
