// Writes the sample project of the calibration tool into a folder:
//   kov_generate_sample <folder>
// The committed project in this source folder is this program's output; the sample test
// regenerates it and compares.

#include <iostream>

#include "Tools/calibration/sample/SampleProject.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: " << argv[0] << " <folder>\n";
    return 2;
  }
  return KOV::WriteSampleProject(KOV::SampleScene(), argv[1]) == 0 ? 0 : 1;
}
