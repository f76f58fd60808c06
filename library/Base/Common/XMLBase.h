#pragma once
// Base of every object that is stored as an XML file of its own (rig, camera models, projection
// matrix, project, time-of-flight frame).
//
// XMLBase fixes the outer shape of such a file; the derived class fills in the rest:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <ClassName Version="0.1">        root named and versioned by XMLGetClassName
//     ...                            whatever XMLOut adds, read back by XMLIn
//   </ClassName>
//
// Reading checks the shape before the derived class sees anything: the root name must equal the
// class name exactly, and the stored "Version" must equal the class's version unless that
// version is 0 (then any stored version is accepted and XMLIn decides). A derived class:
//
//   class Foo : public XMLBase {
//    public:
//     int XMLGetClassName(std::string& name, double& version) override {
//       name = "Foo";
//       version = 1.0;
//       return 0;
//     }
//     int XMLOut(xmlNodePtr root, XMLIO& io) override {
//       io.addAttribute(io.addChildNode(root, "Size"), "value", size_);
//       return 0;
//     }
//     int XMLIn(xmlNodePtr root, XMLIO& io) override {
//       size_ = io.getAttributeValueInt(io.getChild(root, "Size"), "value");
//       return 0;
//     }
//   };
//
// Node handles passed to XMLOut/XMLIn are valid only during the call.

#include <string>

#include "Base/Common/XMLIO.h"

namespace TARV {

class XMLBase {
 public:
  virtual ~XMLBase();

  /// The root element name (the class name) and the format version; returns 0.
  virtual int XMLGetClassName(std::string& className, double& version) = 0;

  /// Adds the object's attributes, elements and text below `root`. 0 on success; a negative
  /// result stops XMLWrite, which then writes nothing and returns it.
  virtual int XMLOut(xmlNodePtr root, XMLIO& io) = 0;

  /// Reads the object from `root`: 0 on success, negative on failure.
  virtual int XMLIn(xmlNodePtr root, XMLIO& io) = 0;

  /// Writes the object to a file ("~" expanded). A compression level of 1..9 writes it
  /// gzip-compressed, under the name with ".z" appended when `addCompressionSuffix` is set.
  /// Returns 0; the negative result of XMLOut (no file is written then); or -1 when the document
  /// cannot be built or saved.
  int XMLWrite(const std::string& fileName, int compressionLevel = 0,
               bool addCompressionSuffix = true);

  /// Replaces `out` with the document text. Returns 0; the negative result of XMLOut, or -1
  /// when the document cannot be built; `out` is left as it was on failure.
  int XMLWriteToString(std::string& out);

  /// Reads the object from a plain or gzip-compressed file ("~" expanded). Returns the result
  /// of XMLIn, or, without calling it: -3 when the file cannot be read or parsed, -1 when the
  /// root name is not the class name, -2 when the stored version is not the class's version.
  /// With `quiet` a file that cannot be parsed is not reported (see XMLIO::read).
  int XMLRead(const std::string& fileName, bool quiet = false);

 private:
  // Builds the document of XMLWrite/XMLWriteToString in `io`; 0 or a negative result.
  int BuildDocument_(XMLIO& io);
};

}  // namespace TARV
