#pragma once
// Image meta data: an ordered list of entries that travel with the pixels.
//
// An entry is binary (a numeric tag id, a length and that many bytes) or text (a tag written
// as "#[name]" and a value). Camera images keep their matrices, pose and rig here; the native
// image file appends the binary entries after the pixels, other image formats carry the text
// entries in their comments.
//
// Binary form of an entry (integers 32-bit little-endian), with no count and no end mark:
//
//   tag id | length | length bytes
//
// Text form: the tag line, then the value on the next line behind "# " (no prefix when the
// value itself begins with "#"):
//
//   #[UUID]
//   # 0f1e2d3c-...
//
// Readers take text from outside (file comments), so a damaged stream ends the list at the last
// complete entry: a binary length that is negative or larger than the remaining data, or a text
// line longer than 4095 characters, is never appended and never reserves memory it cannot fill.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace TARV {

class MetaDataEntry {
 public:
  static constexpr int kEmptyID = 10;  ///< tag id of a new, empty entry
  static constexpr int kTextID = 12;   ///< tag id of every text entry

  /// Empty entry: tag id 10, no data, empty tag and text.
  MetaDataEntry();
  /// Binary entry with a copy of `length` bytes (none for length <= 0).
  MetaDataEntry(int id, int length, const void* data);
  /// Text entry (tag id 12); the tag includes its brackets, e.g. "#[UUID]".
  MetaDataEntry(const std::string& tag, const std::string& text);

  int GetTagID() const { return TagID_; }
  int GetLength() const { return Length_; }
  /// The data bytes, or null when there are none.
  const char* GetData() const { return Data_.empty() ? nullptr : Data_.data(); }
  const std::string& GetTag() const { return Tag_; }
  const std::string& GetText() const { return Text_; }
  bool IsText() const { return TagID_ == kTextID; }

  friend std::istream& operator>>(std::istream& is, MetaDataEntry& entry);

 private:
  int TagID_;
  int Length_;
  std::vector<char> Data_;
  std::string Tag_;
  std::string Text_;
};

/// A text entry in text form, any other entry in binary form.
std::ostream& operator<<(std::ostream& os, const MetaDataEntry& entry);

/// One entry: text when the next two characters are "#[", else binary. A damaged or short
/// entry leaves `entry` unchanged and the stream failed.
std::istream& operator>>(std::istream& is, MetaDataEntry& entry);

class MetaData {
 public:
  /// Replaces the first entry with this tag id by a binary entry appended at the end.
  void Add(int id, int length, const void* data);
  /// Replaces the first entry with this tag by a text entry appended at the end.
  void AddTag(const std::string& tag, const std::string& text);

  /// Index of the first entry with this tag id, copied into `entry`. Not found: `entry` is
  /// emptied and the result is -2 when the list holds a text entry, else -1.
  int Find(int id, MetaDataEntry& entry) const;
  /// Index of the first text entry with this tag. Not found: -2 when the list holds a
  /// non-empty binary entry, else -1.
  int Find(const std::string& tag, MetaDataEntry& entry) const;
  /// By tag id, and by tag when that finds no binary entry among text entries (-2).
  int Find(int id, const std::string& tag, MetaDataEntry& entry) const;

  void Delete(int id);
  void Delete(const std::string& tag);

  /// Every entry but the text entries, in binary form.
  void WriteBinary(std::ostream& os) const;
  /// Every text entry in text form, each followed by a line break.
  void WriteASCII(std::ostream& os) const;

  void Clear() { Entries_.clear(); }
  const std::vector<MetaDataEntry>& GetEntries() const { return Entries_; }

  /// Appends the entries of a stream: text mode when it begins with "#" (lines starting with
  /// "#" but not "#[" are comments), else binary mode until the first failing read.
  friend std::istream& operator>>(std::istream& is, MetaData& data);

 private:
  std::vector<MetaDataEntry> Entries_;
};

std::istream& operator>>(std::istream& is, MetaData& data);

}  // namespace TARV
