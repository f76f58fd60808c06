#pragma once
// Number lists kept as element text in the camera files ("Rotation", "Calibration",
// "DataFields"): every number in the general format with 12 significant digits, each followed
// by one blank, always in the "C" form whatever the process locale is.

#include <string>

namespace TARV {

/// Writes the n numbers of values as "v0 v1 ... vn-1 " (each followed by a blank).
std::string NumberListToText(const double* values, int n);

/// Reads up to n white-space separated numbers from text into values and returns how many
/// were read; reading stops at the first text that is not a number. Numbers beyond n are
/// ignored.
int NumberListFromText(const std::string& text, double* values, int n);

}  // namespace TARV
