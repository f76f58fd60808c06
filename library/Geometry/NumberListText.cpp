/*
 * Converts number lists to and from text in the classic "C" locale. Decimal separators therefore
 * never follow the process locale.
 */
#include "Geometry/NumberListText.h"

#include <locale>
#include <sstream>

namespace TARV {

std::string NumberListToText(const double* values, int n) {
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.precision(12);
  for (int i = 0; i < n; ++i) out << values[i] << ' ';
  return out.str();
}

int NumberListFromText(const std::string& text, double* values, int n) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int count = 0;
  double value = 0.0;
  while (count < n && in >> value) values[count++] = value;
  return count;
}

}  // namespace TARV
