#pragma once
// The document helper through which every XML file of the program is read and written.
//
// An XMLIO owns at most one libxml2 document. Writers call create(rootName), hang elements,
// attributes and text below the root with addChildNode/addAttribute/addContent and finish with
// write(); readers call read(fileName) and walk the tree with the navigation and value getters.
// Node and attribute handles are libxml2's own pointers; they stay valid only while this XMLIO
// holds its document (until clear(), the next create()/read() or destruction).
//
// Text forms of values, the same for attributes and element text:
//   string   unchanged (element text is trimmed on reading, see getNodeContentString)
//   int      decimal; read as the leading integer of the text, 0 when there is none
//   bool     "true"/"false"; any other text is reported and read as false
//   double   general notation with 10 significant digits, like printf("%.10g"): fixed notation
//            for decimal exponents -4..9, exponent notation otherwise, trailing zeros and a
//            trailing point dropped. So 1.0 -> "1", 0.1 -> "0.1", 3.14159265358979 ->
//            "3.141592654", 1e-5 -> "1e-05", 123456789012 -> "1.23456789e+11". Read as the
//            leading number of the text, 0 when there is none.
//   vector   the doubles separated by single blanks, none at either end ("" when empty); read
//            as successive white-space separated numbers up to the first text that is no number.
// The decimal point is always '.', whatever the process or C++ global locale: conversions use
// std::to_chars/std::from_chars and never consult or switch the locale, so they are safe while
// other threads (the GUI) run under a comma-decimal locale. The static toText/parse* functions
// expose these rules for code that writes the same numbers outside a document.
//
// Files are saved formatted (libxml2's indentation), declared as XML 1.0 in "ISO-8859-1"
// (strings in memory are UTF-8; characters outside Latin-1 become character references, and a
// document holding text that is not UTF-8 cannot be saved: write() reports and returns -1), and
// optionally gzip-compressed (SetCompression, suffix ".z"). Reading accepts plain and gzip files
// alike. The reader takes files from outside, so it loads nothing from the network, resolves no
// external entity or DTD and keeps libxml2's size and depth limits: malformed, truncated or
// oversized input makes read() return null after its report.
//
// Reports use the program's error form; their texts end in a line break of their own.

#include <libxml/tree.h>

#include <string>
#include <vector>

namespace TARV {

class XMLIO {
 public:
  XMLIO();
  ~XMLIO();
  XMLIO(const XMLIO&) = delete;
  XMLIO& operator=(const XMLIO&) = delete;

  // ---- document level --------------------------------------------------------------------

  /// Releases a held document; root and current node become null.
  void clear();

  /// Starts a new document whose root element is `rootName`, replacing a held one, and returns
  /// the root. An invalid name (blanks, empty, ...) is reported and gives null; a held document
  /// then stays as it was.
  xmlNodePtr create(const std::string& rootName);

  /// Parses a plain or gzip-compressed file ("~" expanded) and returns its root element. A held
  /// document is released first. A missing, unreadable or malformed file is reported and gives
  /// null; the holder then holds no document. With `quiet` neither this report nor libxml2's
  /// own parser messages are printed: callers that probe a file for one of several kinds report
  /// only their final failure.
  xmlNodePtr read(const std::string& fileName, bool quiet = false);

  /// Saves the document ("~" expanded). With a compression level above 0 the file is
  /// gzip-compressed, and ".z" is appended to the name when `addCompressionSuffix` is set.
  /// Returns 0, or -1 after a report (no document, or the file could not be written). The text
  /// is built completely before the file is opened, and a file that could not be written to the
  /// end is removed, so a failure leaves no truncated document behind.
  int write(const std::string& fileName, bool addCompressionSuffix);

  /// Replaces `out` with the document text (formatted, no encoding declared) and returns its
  /// length in bytes, or -1 after a report when there is no document.
  int WriteToString(std::string& out);

  /// Sets the compression level used by write(), clamped to 0..9 (0: plain text). Returns the
  /// previous level, or -1 after a report when there is no document.
  int SetCompression(int level);

  // ---- navigation: each sets the current node to the node it returns (null included) -------

  /// First element child of `node`; null when it has none (or `node` is null).
  xmlNodePtr getFirstChild(xmlNodePtr node);
  /// Next element sibling after `node`, or after the current node when `node` is null.
  xmlNodePtr getNextChild(xmlNodePtr node);
  /// Next element sibling of the current node. Typical walk:
  ///   for (xmlNodePtr n = io.getFirstChild(root); n; n = io.getNextChild()) ...
  /// (do not call other navigation functions inside such a loop; pass the node explicitly then:
  ///   n = io.getNextChild(n)).
  xmlNodePtr getNextChild();
  /// First element child of `node` named exactly `name`, or null.
  xmlNodePtr getChild(xmlNodePtr node, const std::string& name);
  /// The element's name; empty for null.
  std::string getNodeName(xmlNodePtr node);
  /// The attribute `name` of `node`, or null. Also remembered as the current attribute.
  xmlAttrPtr getAttributeByName(xmlNodePtr node, const std::string& name);
  /// The attribute's name; empty for null.
  std::string getAttributeName(xmlAttrPtr attribute);

  // ---- reading values ------------------------------------------------------------------------

  /// Text of the node's first child with leading and trailing blanks (0x20) and line feeds
  /// removed (tabs and carriage returns stay); empty when the node has no text.
  std::string getNodeContentString(xmlNodePtr node);
  int getNodeContentInt(xmlNodePtr node);
  double getNodeContentDouble(xmlNodePtr node);
  std::vector<double> getNodeContentVecDbl(xmlNodePtr node);

  /// Values of an attribute found before (null gives "" and 0).
  std::string getAttributeValueString(xmlAttrPtr attribute);
  int getAttributeValueInt(xmlAttrPtr attribute);

  /// Values of the attribute `name` of `node`. A missing attribute reads as the empty text:
  /// "", 0, 0.0, an empty vector, and false with the bool report.
  std::string getAttributeValueString(xmlNodePtr node, const std::string& name);
  int getAttributeValueInt(xmlNodePtr node, const std::string& name);
  double getAttributeValueDouble(xmlNodePtr node, const std::string& name);
  bool getAttributeValueBool(xmlNodePtr node, const std::string& name);
  std::vector<double> getAttributeValueVecDbl(xmlNodePtr node, const std::string& name);

  // ---- building (a document must be held) ----------------------------------------------------

  /// Appends a new empty element as the last child of `parent` and makes it the current node.
  /// Reports and returns null on an invalid name, without a document or on a null parent.
  xmlNodePtr addChildNode(xmlNodePtr parent, const std::string& name);

  /// Appends an attribute (an existing one of the same name is not replaced). Reports and adds
  /// nothing on an invalid name, without a document or on a null node. Pass unsigned and long
  /// values through an explicit cast: the overloads are deliberately not chosen implicitly.
  void addAttribute(xmlNodePtr node, const std::string& name, const std::string& value);
  void addAttribute(xmlNodePtr node, const std::string& name, const char* value);
  void addAttribute(xmlNodePtr node, const std::string& name, bool value);
  void addAttribute(xmlNodePtr node, const std::string& name, int value);
  void addAttribute(xmlNodePtr node, const std::string& name, double value);
  void addAttribute(xmlNodePtr node, const std::string& name, const std::vector<double>& value);

  /// Appends literal text to the element's content; markup characters are escaped on output.
  void addContent(xmlNodePtr node, const std::string& text);

  // ---- the text forms above, for use outside a document --------------------------------------

  static std::string toText(int value);
  static std::string toText(double value);
  static std::string toText(const std::vector<double>& values);
  static int parseInt(const std::string& text);
  static double parseDouble(const std::string& text);
  static std::vector<double> parseVecDbl(const std::string& text);

 private:
  xmlDocPtr document_ = nullptr;
  xmlNodePtr rootNode_ = nullptr;
  xmlNodePtr currentNode_ = nullptr;
  xmlAttrPtr currentAttribute_ = nullptr;
  bool initialised_ = false;
};

}  // namespace TARV
