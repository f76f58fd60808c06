/*
 * Drives the XML round trip. Writing asks the derived class for its root name and version, creates
 * that root, stamps "Version" and lets XMLOut fill the rest. Reading parses the file, checks the
 * root name and version, and only then hands the root to XMLIn.
 */
#include "Base/Common/XMLBase.h"

#include <locale>
#include <sstream>

#include "Base/Common/Diagnostics.h"

namespace TARV {

namespace {

// A number in a stream's default form (six significant digits) with the "C" decimal point,
// whatever locale std::cout carries.
std::string DefaultForm(double value) {
  std::ostringstream text;
  // The classic locale keeps the decimal point a '.', so a version prints as "0.1" whatever the
  // global locale.
  text.imbue(std::locale::classic());
  text << value;
  return text.str();
}

}  // namespace

XMLBase::~XMLBase() = default;

int XMLBase::BuildDocument_(XMLIO& io) {
  std::string className;
  double version = 0.0;
  XMLGetClassName(className, version);
  const xmlNodePtr root = io.create(className);
  if (root == nullptr) return -1;  // create() has reported
  io.addAttribute(root, "Version", version);
  const int result = XMLOut(root, io);
  // A positive XMLOut result is treated as success and becomes 0; only negative results stop the
  // write.
  return result < 0 ? result : 0;
}

int XMLBase::XMLWrite(const std::string& fileName, int compressionLevel,
                      bool addCompressionSuffix) {
  XMLIO io;
  const int result = BuildDocument_(io);
  if (result < 0) return result;
  io.SetCompression(compressionLevel);
  return io.write(fileName, addCompressionSuffix);
}

int XMLBase::XMLWriteToString(std::string& out) {
  XMLIO io;
  const int result = BuildDocument_(io);
  if (result < 0) return result;
  return io.WriteToString(out) < 0 ? -1 : 0;
}

int XMLBase::XMLRead(const std::string& fileName, bool quiet) {
  std::string className;
  double version = 0.0;
  XMLGetClassName(className, version);

  XMLIO io;
  const xmlNodePtr root = io.read(fileName, quiet);
  if (root == nullptr) return -3;
  // The name must match exactly, including case.
  if (io.getNodeName(root) != className) return -1;
  const double stored = io.getAttributeValueDouble(root, "Version");
  // A class version of 0 accepts any stored version. Otherwise a stored 0.2 against an expected
  // 0.1 reports "is 0.2 ... expected 0.1" and returns -2.
  if (stored != version && version > 0) {
    KOV_ERR("Wrong XML-File version (is " << DefaultForm(stored) << "), but I expected "
                                          << DefaultForm(version));
    return -2;
  }
  return XMLIn(root, io);
}

}  // namespace TARV
