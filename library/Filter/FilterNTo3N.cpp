/*
 * Default bodies for FilterNTo3N's one- and three-output entry points. Each logs "empty" and
 * returns -1, so a derived filter works only through the overloads it overrides.
 */
#include "Filter/FilterNTo3N.h"

#include "Base/Common/Diagnostics.h"

namespace TARV {

template <class In, class Out>
int FilterNTo3N<In, Out>::Filter(const Source&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo3N<In, Out>::Filter(const Source&, Destination&, Destination&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo3N<In, Out>::FilterInt(const Source&, Destination&, Destination&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo3N<In, Out>::FilterInt(const Source&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo3N<In, Out>::FilterFloat(const Source&, Destination&, Destination&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

template <class In, class Out>
int FilterNTo3N<In, Out>::FilterFloat(const Source&, Destination&) {
  KOV_ERR("empty");
  return -1;
}

// Only float-to-float is compiled, matching the single extern declaration in the header.
template class FilterNTo3N<float, float>;

}  // namespace TARV
