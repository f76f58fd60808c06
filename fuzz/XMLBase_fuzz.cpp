// Reads arbitrary bytes as an XML file through XMLBase::XMLRead and through XMLIO directly,
// visiting every element with every getter, then serialises what was read. Any crash, leak,
// sanitizer report or hang is a fault of the reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Base/Common/XMLBase.h"
#include "Base/Common/XMLIO.h"
#include "FuzzInput.h"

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

fuzzinput::InputFile g_input;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzinput::SilenceReports();
  fuzzinput::SilenceLibXml();
  return g_input.Open("fuzz_xml") ? 0 : -1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_input.Write(data, size)) return 0;

  FuzzObject anyVersion("Frame", 0.0);
  anyVersion.XMLRead(g_input.Path());
  FuzzObject versioned("Frame", 1.0);
  versioned.XMLRead(g_input.Path());

  TARV::XMLIO io;
  if (const xmlNodePtr root = io.read(g_input.Path())) {
    VisitAll(io, root);
    std::string text;
    io.WriteToString(text);
  }
  return 0;
}
