// Reads arbitrary bytes as an XML file through XMLBase::XMLRead and through XMLIO directly,
// visiting every element with every getter, then serialises what was read. Any crash, leak,
// sanitizer report or hang is a fault of the reader.

#include <libxml/xmlerror.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "Base/Common/XMLBase.h"
#include "Base/Common/XMLIO.h"

namespace {

// Every value of every element below `root`; the walk keeps its own stack.
void VisitAll(TARV::XMLIO& io, xmlNodePtr root) {
  std::vector<xmlNodePtr> pending{root};
  while (!pending.empty()) {
    const xmlNodePtr node = pending.back();
    pending.pop_back();
    io.getNodeName(node);
    io.getNodeContentString(node);
    io.getNodeContentInt(node);
    io.getNodeContentDouble(node);
    io.getNodeContentVecDbl(node);
    for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next) {
      const std::string name = io.getAttributeName(a);
      io.getAttributeValueString(a);
      io.getAttributeValueInt(a);
      io.getAttributeValueDouble(node, name);
      io.getAttributeValueVecDbl(node, name);
      io.getAttributeValueBool(node, name);
      io.getAttributeByName(node, name);
    }
    io.getChild(node, "Version");
    for (xmlNodePtr child = io.getFirstChild(node); child != nullptr;
         child = io.getNextChild(child)) {
      pending.push_back(child);
    }
  }
}

class FuzzObject : public TARV::XMLBase {
 public:
  FuzzObject(const char* name, double version) : name_(name), version_(version) {}
  int XMLGetClassName(std::string& className, double& version) override {
    className = name_;
    version = version_;
    return 0;
  }
  int XMLOut(xmlNodePtr, TARV::XMLIO&) override { return 0; }
  int XMLIn(xmlNodePtr root, TARV::XMLIO& io) override {
    VisitAll(io, root);
    return 0;
  }

 private:
  const char* name_;
  double version_;
};

// Reports are part of what runs, but their text would only flood the fuzzer's log.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};

void IgnoreLibraryMessage(void*, const char*, ...) {}

int g_file = -1;
std::string g_path;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static NullBuffer sink;
  std::cout.rdbuf(&sink);
  xmlSetGenericErrorFunc(nullptr, IgnoreLibraryMessage);
  // The reader takes file names: the input lives in an anonymous in-memory file.
  g_file = memfd_create("fuzz_xml", 0);
  g_path = "/proc/self/fd/" + std::to_string(g_file);
  return g_file >= 0 ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ftruncate(g_file, 0) != 0 || pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size)) {
    return 0;
  }

  FuzzObject anyVersion("Frame", 0.0);
  anyVersion.XMLRead(g_path);
  FuzzObject versioned("Frame", 1.0);
  versioned.XMLRead(g_path);

  TARV::XMLIO io;
  if (const xmlNodePtr root = io.read(g_path)) {
    VisitAll(io, root);
    std::string text;
    io.WriteToString(text);
  }
  return 0;
}
