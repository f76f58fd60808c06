#include "Base/Common/XMLIO.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <locale.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <system_error>

#include "Base/Common/Diagnostics.h"
#include "Base/Common/FileHandling.h"

namespace TARV {

namespace {

const char* const kFileEncoding = "ISO-8859-1";
const char* const kNotInitialised = "Not initialized: Please call createXML/loadXML first\n";

// libxml2 keeps process-wide state: initialise it once, before the first document, and clean
// it up once at exit. Cleaning up whenever a document is released would pull the state from
// under documents that other objects or threads still use. Every XMLIO constructs this guard
// before it can own a document, so the guard outlives every statically held XMLIO.
class LibraryGuard {
 public:
  LibraryGuard() { xmlInitParser(); }
  ~LibraryGuard() { xmlCleanupParser(); }
};

void EnsureLibrary() {
  static LibraryGuard guard;
}

const xmlChar* X(const std::string& s) {
  return reinterpret_cast<const xmlChar*>(s.c_str());
}

std::string FromXml(const xmlChar* text) {
  return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Takes ownership of a string libxml2 allocated.
std::string TakeXml(xmlChar* text) {
  std::string s = FromXml(text);
  xmlFree(text);
  return s;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipSpace(const char* p, const char* end) {
  while (p < end && IsSpace(*p)) ++p;
  return p;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A '+' sign is accepted like strtod does; from_chars alone refuses it.
const char* SkipPlus(const char* p, const char* end) {
  if (end - p >= 2 && p[0] == '+' && (IsDigit(p[1]) || p[1] == '.')) return p + 1;
  return p;
}

// Reads the double at p in the "C" form; advances p past it. Values beyond the double range
// become +-infinity or (nearly) zero, as strtod gives them.
bool ReadDouble(const char*& p, const char* end, double& value) {
  const char* start = SkipPlus(p, end);
  const std::from_chars_result r = std::from_chars(start, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string number(start, r.ptr);
    value = strtod_l(number.c_str(), nullptr, cLocale);
  } else if (r.ec != std::errc()) {
    return false;
  }
  p = r.ptr;
  return true;
}

int AppendToString(void* context, const char* buffer, int length) {
  static_cast<std::string*>(context)->append(buffer, static_cast<size_t>(length));
  return length;
}

// gzip stream of `text` at the given level (1..9), as zlib's file functions write it.
bool Gzip(const std::string& text, int level, std::string& out) {
  if (text.size() > std::numeric_limits<uInt>::max()) return false;
  z_stream stream{};
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  out.resize(deflateBound(&stream, static_cast<uLong>(text.size())));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// Writes all bytes or nothing: a regular file that could not be written to the end is removed
// (its old content is gone with the truncation anyway). Devices and links are left alone.
bool WriteFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  ok = std::fflush(file) == 0 && ok;
  ok = std::fclose(file) == 0 && ok;
  struct stat status;
  if (!ok && lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
    std::remove(path.c_str());
  }
  return ok;
}

// Input callbacks over zlib, which reads gzip files and passes plain files through unchanged.
// The document tree grows with the text the parser sees, so a few kilobytes of gzip that inflate
// ~1000-fold (what deflate allows) could cost gigabytes. Text beyond kInflatedSlack is allowed
// at most kMaxInflation times the file bytes consumed so far; real documents, plain ones
// included, stay far below that.
constexpr z_off_t kInflatedSlack = z_off_t{1} << 20;
constexpr z_off_t kMaxInflation = 100;

struct GzInput {
  gzFile file;
  z_off_t inflated = 0;
};

int GzRead(void* context, char* buffer, int length) {
  GzInput& input = *static_cast<GzInput*>(context);
  const int got = gzread(input.file, buffer, static_cast<unsigned>(length));
  if (got <= 0) return got;
  input.inflated += got;
  const z_off_t consumed = gzoffset(input.file);
  return consumed >= 0 && input.inflated <= kInflatedSlack + kMaxInflation * consumed ? got : -1;
}

int GzClose(void* context) {
  std::unique_ptr<GzInput> input(static_cast<GzInput*>(context));
  return gzclose(input->file) == Z_OK ? 0 : -1;
}

xmlNodePtr NextElement(xmlNodePtr node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

}  // namespace

XMLIO::XMLIO() {
  EnsureLibrary();
}

XMLIO::~XMLIO() {
  clear();
}

void XMLIO::clear() {
  if (document_ != nullptr) xmlFreeDoc(document_);
  document_ = nullptr;
  rootNode_ = nullptr;
  currentNode_ = nullptr;
  currentAttribute_ = nullptr;
  initialised_ = false;
}

xmlNodePtr XMLIO::create(const std::string& rootName) {
  if (xmlValidateName(X(rootName), 0) != 0) {
    KOV_ERR("'" << rootName << "'is no valid node name, maybe contains blanks??\n");
    return nullptr;
  }
  clear();
  xmlDocPtr document = xmlNewDoc(BAD_CAST "1.0");
  if (document == nullptr) {
    KOV_ERR("Error creating the xml document tree\n");
    return nullptr;
  }
  xmlNodePtr root = xmlNewDocNode(document, nullptr, X(rootName), nullptr);
  if (root == nullptr) {
    KOV_ERR("Error creating the root node\n");
    xmlFreeDoc(document);
    return nullptr;
  }
  xmlDocSetRootElement(document, root);
  xmlSetDocCompressMode(document, 0);
  document_ = document;
  rootNode_ = currentNode_ = root;
  initialised_ = true;
  return root;
}

xmlNodePtr XMLIO::read(const std::string& fileName, bool quiet) {
  std::string path;
  FileHandling::ExpandTilde(fileName, path);
  clear();

  xmlDocPtr document = nullptr;
  // A device or pipe never ends: it is no document, and reading it could go on forever.
  const bool regular = FileHandling::ReadableFileProblem(path).empty();
  if (gzFile file = regular ? gzopen(path.c_str(), "rb") : nullptr) {
    // No network access, no external entities or DTDs, libxml2's default size and depth
    // limits: the file may come from anywhere. The callbacks close the file in every case.
    const int silence = quiet ? XML_PARSE_NOERROR | XML_PARSE_NOWARNING : 0;
    document = xmlReadIO(GzRead, GzClose, new GzInput{file}, path.c_str(), nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOCDATA | silence);
  }
  xmlNodePtr root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
  if (root == nullptr) {
    if (document != nullptr) xmlFreeDoc(document);
    if (quiet) return nullptr;
    KOV_ERR("Error parsing the xml document: '"
            << path << "' XML syntax error/not well formed? Or file not found? \n");
    return nullptr;
  }
  xmlSetDocCompressMode(document, 0);
  document_ = document;
  rootNode_ = currentNode_ = root;
  initialised_ = true;
  return root;
}

int XMLIO::write(const std::string& fileName, bool addCompressionSuffix) {
  if (!initialised_) {
    KOV_ERR(kNotInitialised);
    return -1;
  }
  std::string path;
  FileHandling::ExpandTilde(fileName, path);
  const int level = xmlGetDocCompressMode(document_);
  if (level > 0 && addCompressionSuffix) path += ".z";

  // The whole text is built first, so that nothing is written when the document cannot be
  // serialised.
  std::string text;
  int result = -1;
  xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(AppendToString, nullptr, &text,
                                                      xmlFindCharEncodingHandler(kFileEncoding));
  if (buffer != nullptr) result = xmlSaveFormatFileTo(buffer, document_, kFileEncoding, 2);

  bool ok = result >= 0;
  if (ok && level > 0) {
    std::string compressed;
    ok = Gzip(text, level, compressed);
    text.swap(compressed);
  }
  if (!ok || !WriteFile(path, text)) {
    KOV_ERR("Error saving XML-File " << path << "(" << fileName << ") wrote -1 Bytes\n");
    return -1;
  }
  return 0;
}

int XMLIO::WriteToString(std::string& out) {
  if (!initialised_) {
    KOV_ERR(kNotInitialised);
    return -1;
  }
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpFormatMemory(document_, &memory, &size, 1);
  if (memory == nullptr) return -1;
  out.assign(reinterpret_cast<const char*>(memory), static_cast<size_t>(size));
  xmlFree(memory);
  return size;
}

int XMLIO::SetCompression(int level) {
  if (!initialised_) {
    KOV_ERR("No document yet! Ignored compression level\n");
    return -1;
  }
  const int previous = xmlGetDocCompressMode(document_);
  xmlSetDocCompressMode(document_, level < 0 ? 0 : (level > 9 ? 9 : level));
  return previous;
}

xmlNodePtr XMLIO::getFirstChild(xmlNodePtr node) {
  currentNode_ = node != nullptr ? NextElement(node->children) : nullptr;
  return currentNode_;
}

xmlNodePtr XMLIO::getNextChild(xmlNodePtr node) {
  const xmlNodePtr from = node != nullptr ? node : currentNode_;
  currentNode_ = from != nullptr ? NextElement(from->next) : nullptr;
  return currentNode_;
}

xmlNodePtr XMLIO::getNextChild() {
  return getNextChild(nullptr);
}

xmlNodePtr XMLIO::getChild(xmlNodePtr node, const std::string& name) {
  xmlNodePtr child = node != nullptr ? NextElement(node->children) : nullptr;
  while (child != nullptr && !xmlStrEqual(child->name, X(name))) child = NextElement(child->next);
  currentNode_ = child;
  return child;
}

std::string XMLIO::getNodeName(xmlNodePtr node) {
  return node != nullptr ? FromXml(node->name) : std::string();
}

xmlAttrPtr XMLIO::getAttributeByName(xmlNodePtr node, const std::string& name) {
  currentAttribute_ = node != nullptr ? xmlHasProp(node, X(name)) : nullptr;
  // xmlHasProp also finds attribute defaults declared in a DTD, which are no attribute nodes.
  if (currentAttribute_ != nullptr && currentAttribute_->type != XML_ATTRIBUTE_NODE) {
    currentAttribute_ = nullptr;
  }
  return currentAttribute_;
}

std::string XMLIO::getAttributeName(xmlAttrPtr attribute) {
  return attribute != nullptr ? FromXml(attribute->name) : std::string();
}

std::string XMLIO::getNodeContentString(xmlNodePtr node) {
  const xmlNodePtr child = node != nullptr ? node->children : nullptr;
  if (child == nullptr || child->content == nullptr ||
      (child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE)) {
    return std::string();
  }
  const std::string text = FromXml(child->content);
  const size_t first = text.find_first_not_of(" \n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \n") - first + 1);
}

int XMLIO::getNodeContentInt(xmlNodePtr node) {
  return parseInt(getNodeContentString(node));
}

double XMLIO::getNodeContentDouble(xmlNodePtr node) {
  return parseDouble(getNodeContentString(node));
}

std::vector<double> XMLIO::getNodeContentVecDbl(xmlNodePtr node) {
  return parseVecDbl(getNodeContentString(node));
}

std::string XMLIO::getAttributeValueString(xmlAttrPtr attribute) {
  if (attribute == nullptr) return std::string();
  return TakeXml(xmlNodeListGetString(attribute->doc, attribute->children, 1));
}

int XMLIO::getAttributeValueInt(xmlAttrPtr attribute) {
  return parseInt(getAttributeValueString(attribute));
}

std::string XMLIO::getAttributeValueString(xmlNodePtr node, const std::string& name) {
  return node != nullptr ? TakeXml(xmlGetProp(node, X(name))) : std::string();
}

int XMLIO::getAttributeValueInt(xmlNodePtr node, const std::string& name) {
  return parseInt(getAttributeValueString(node, name));
}

double XMLIO::getAttributeValueDouble(xmlNodePtr node, const std::string& name) {
  return parseDouble(getAttributeValueString(node, name));
}

bool XMLIO::getAttributeValueBool(xmlNodePtr node, const std::string& name) {
  const std::string value = getAttributeValueString(node, name);
  if (value == "true") return true;
  if (value != "false") {
    KOV_ERR("Undefined bool-value for \"" << name << "\": " << value << " !  Using: false !!!\n");
  }
  return false;
}

std::vector<double> XMLIO::getAttributeValueVecDbl(xmlNodePtr node, const std::string& name) {
  return parseVecDbl(getAttributeValueString(node, name));
}

xmlNodePtr XMLIO::addChildNode(xmlNodePtr parent, const std::string& name) {
  if (xmlValidateName(X(name), 0) != 0) {
    KOV_ERR("'" << name << "'is no valid node name, maybe contains blanks??\n");
    return nullptr;
  }
  if (!initialised_) {
    KOV_ERR(kNotInitialised);
    return nullptr;
  }
  xmlNodePtr child = parent != nullptr ? xmlNewChild(parent, nullptr, X(name), nullptr) : nullptr;
  if (child == nullptr) {
    KOV_ERR("Error creating the child node\n");
    return nullptr;
  }
  currentNode_ = child;
  return child;
}

void XMLIO::addAttribute(xmlNodePtr node, const std::string& name, const std::string& value) {
  if (xmlValidateName(X(name), 0) != 0) {
    KOV_ERR("'" << name << "'is no valid attribute name, maybe contains blanks??\n");
    return;
  }
  if (!initialised_) {
    KOV_ERR(kNotInitialised);
    return;
  }
  // A null node would make libxml2 create an attribute that belongs to nothing.
  if (node == nullptr || xmlNewProp(node, X(name), X(value)) == nullptr) {
    KOV_ERR("Error creating the child node\n");
  }
}

void XMLIO::addAttribute(xmlNodePtr node, const std::string& name, const char* value) {
  addAttribute(node, name, std::string(value != nullptr ? value : ""));
}

void XMLIO::addAttribute(xmlNodePtr node, const std::string& name, bool value) {
  addAttribute(node, name, std::string(value ? "true" : "false"));
}

void XMLIO::addAttribute(xmlNodePtr node, const std::string& name, int value) {
  addAttribute(node, name, toText(value));
}

void XMLIO::addAttribute(xmlNodePtr node, const std::string& name, double value) {
  addAttribute(node, name, toText(value));
}

void XMLIO::addAttribute(xmlNodePtr node, const std::string& name,
                         const std::vector<double>& value) {
  addAttribute(node, name, toText(value));
}

void XMLIO::addContent(xmlNodePtr node, const std::string& text) {
  if (!initialised_) {
    KOV_ERR(kNotInitialised);
    return;
  }
  if (node != nullptr) {
    xmlNodeAddContentLen(node, X(text), static_cast<int>(std::min<size_t>(text.size(), INT_MAX)));
  }
}

std::string XMLIO::toText(int value) {
  char text[16];
  const std::to_chars_result r = std::to_chars(text, text + sizeof(text), value);
  return std::string(text, r.ptr);
}

std::string XMLIO::toText(double value) {
  // Longest form: sign, 10 digits, point, "e-308" -> 17 characters.
  char text[32];
  const std::to_chars_result r =
      std::to_chars(text, text + sizeof(text), value, std::chars_format::general, 10);
  return std::string(text, r.ptr);
}

std::string XMLIO::toText(const std::vector<double>& values) {
  std::string text;
  text.reserve(values.size() * 12);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ' ';
    text += toText(values[i]);
  }
  return text;
}

int XMLIO::parseInt(const std::string& text) {
  const char* end = text.data() + text.size();
  const char* p = SkipPlus(SkipSpace(text.data(), end), end);
  long long value = 0;
  const std::from_chars_result r = std::from_chars(p, end, value);
  if (r.ec == std::errc::result_out_of_range) return *p == '-' ? INT_MIN : INT_MAX;
  if (r.ec != std::errc()) return 0;
  if (value < INT_MIN) return INT_MIN;
  if (value > INT_MAX) return INT_MAX;
  return static_cast<int>(value);
}

double XMLIO::parseDouble(const std::string& text) {
  const char* end = text.data() + text.size();
  const char* p = SkipSpace(text.data(), end);
  double value = 0.0;
  return ReadDouble(p, end, value) ? value : 0.0;
}

std::vector<double> XMLIO::parseVecDbl(const std::string& text) {
  std::vector<double> values;
  const char* end = text.data() + text.size();
  const char* p = text.data();
  double value = 0.0;
  while (ReadDouble(p = SkipSpace(p, end), end, value)) values.push_back(value);
  return values;
}

}  // namespace TARV
