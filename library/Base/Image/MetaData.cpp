/*
 * Holds an image's meta data as a list of entries of two kinds. Text entries are a "#[...]" tag
 * followed by lines beginning with '#'; binary entries are a 32-bit id, a 32-bit length and that
 * many bytes. MetaData adds, finds and deletes entries by id or tag and writes binary and text
 * entries to separate streams. When reading, the first character decides between a '#' text
 * section and a run of binary entries. Each entry is read into a local first, so a failed read
 * leaves the target entry as it was.
 */
#include "Base/Image/MetaData.h"

#include <algorithm>
#include <cstring>

#include "Base/Image/BinaryStream.h"

namespace TARV {

namespace {

constexpr std::streamsize kMaxLine = 4096;  // 4095 characters and the terminating zero

// One line without its line break (a trailing carriage return is dropped too). False, with the
// stream failed, for a line longer than 4095 characters. A line cut by the end of the data is
// complete; the stream then only reports its end.
bool ReadLine(std::istream& is, std::string& line) {
  char buffer[kMaxLine];
  is.getline(buffer, kMaxLine);
  if (is.fail()) {
    // Without eof, a failure means the buffer filled before a line break. With eof and nothing
    // extracted, the data is used up: the result is an empty line and only eofbit stays set.
    if (!is.eof() || is.gcount() != 0) return false;
    is.clear(std::ios::eofbit);
    buffer[0] = '\0';
  }
  line.assign(buffer);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// True when the next two characters are '#' and `second`; consumes nothing.
bool NextIs(std::istream& is, char second) {
  if (is.peek() != '#') return false;
  // peek sees only one character, so the '#' is taken and put back with unget to look at the
  // second; the stream must allow unget.
  is.get();
  const bool match = is.peek() == second;
  is.unget();
  return match;
}

// The text of these two tags keeps a leading '#', because CleanText then strips only spaces and
// line breaks. Example: for "#[X]" the collected "\n# 5\n" becomes "5", for "#[PTU Data]" it
// becomes "# 5".
bool KeepsLeadingHashes(const std::string& tag) {
  return tag == "#[PTU Data]" || tag == "#[Inertial Sensor]";
}

std::string CleanText(const std::string& tag, std::string text) {
  const char* leading = KeepsLeadingHashes(tag) ? " \n" : "# \n";
  // find_first_not_of gives npos for text made only of stripped characters, and min turns that
  // into erasing all of it.
  text.erase(0, std::min(text.find_first_not_of(leading), text.size()));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool ReadTextEntry(std::istream& is, std::string& tag, std::string& text) {
  // A tag is short: bytes without its closing bracket are no tag, however many there are.
  tag.clear();
  char c = 0;
  bool closed = false;
  // The tag begins with the "#[" that NextIs left in the stream and grows to at most 4096 bytes;
  // the ']' is consumed here and appended after the loop.
  while (tag.size() < static_cast<std::size_t>(kMaxLine) && is.get(c)) {
    if (c == ']') {
      closed = true;
      break;
    }
    tag += c;
  }
  if (closed) {
    tag += ']';
  } else if (is.eof() && !tag.empty()) {
    is.clear(std::ios::eofbit);  // a tag cut by the end of the data, as getline leaves it
  } else {
    is.setstate(std::ios::failbit);
    return false;
  }
  std::string collected, line;
  // The rest of the tag line after ']' is the first text line, which is empty when the writer
  // started the text on the next line.
  if (!ReadLine(is, line)) return false;
  collected += line + "\n";
  // Continuation lines begin with "#"; a new tag ends the value.
  while (is.good() && is.peek() == '#' && !NextIs(is, '[')) {
    if (!ReadLine(is, line)) return false;
    collected += line + "\n";
  }
  text = CleanText(tag, collected);
  return true;
}

}  // namespace

MetaDataEntry::MetaDataEntry() : TagID_(kEmptyID), Length_(0) {}

MetaDataEntry::MetaDataEntry(int id, int length, const void* data) : TagID_(id), Length_(length) {
  // A length of zero or less keeps Data_ empty, and a null data pointer gives that many zeroed
  // bytes.
  if (length <= 0) return;
  Data_.assign(static_cast<std::size_t>(length), 0);
  if (data != nullptr) std::memcpy(Data_.data(), data, Data_.size());
}

MetaDataEntry::MetaDataEntry(const std::string& tag, const std::string& text)
    : TagID_(kTextID), Length_(0), Tag_(tag), Text_(text) {}

std::ostream& operator<<(std::ostream& os, const MetaDataEntry& entry) {
  if (entry.IsText()) {
    // Text that does not begin with '#' is written on a new line after "# ". The reader then sees
    // it as a continuation line, and CleanText removes that prefix again.
    os << entry.GetTag() << (!entry.GetText().empty() && entry.GetText()[0] == '#' ? "\n" : "\n# ")
       << entry.GetText();
    return os;
  }
  BinaryStream::WriteI32(os, entry.GetTagID());
  BinaryStream::WriteI32(os, entry.GetLength());
  if (entry.GetData() != nullptr)
    os.write(entry.GetData(), static_cast<std::streamsize>(entry.GetLength()));
  return os;
}

std::istream& operator>>(std::istream& is, MetaDataEntry& entry) {
  // The entry is built in a local and moved into entry only when complete, so a failed read leaves
  // entry unchanged.
  MetaDataEntry read;
  if (NextIs(is, '[')) {
    read.TagID_ = MetaDataEntry::kTextID;
    if (!ReadTextEntry(is, read.Tag_, read.Text_)) {
      is.setstate(std::ios::failbit);
      return is;
    }
  } else {
    std::int32_t id = 0, length = 0;
    if (!BinaryStream::ReadI32(is, id) || !BinaryStream::ReadI32(is, length)) return is;
    // A negative length is refused before any byte is read into Data_.
    if (length < 0 ||
        !BinaryStream::ReadBlock(is, static_cast<std::uint64_t>(length), read.Data_)) {
      is.setstate(std::ios::failbit);
      return is;
    }
    read.TagID_ = id;
    read.Length_ = length;
  }
  entry = std::move(read);
  return is;
}

void MetaData::Add(int id, int length, const void* data) {
  // Delete removes only the first entry with this id before the new one is appended, so replacing
  // an entry moves it to the end.
  Delete(id);
  Entries_.emplace_back(id, length, data);
}

void MetaData::AddTag(const std::string& tag, const std::string& text) {
  Delete(tag);
  Entries_.emplace_back(tag, text);
}

int MetaData::Find(int id, MetaDataEntry& entry) const {
  for (std::size_t i = 0; i < Entries_.size(); ++i) {
    if (Entries_[i].GetTagID() == id) {
      entry = Entries_[i];
      return static_cast<int>(i);
    }
  }
  entry = MetaDataEntry();
  const bool anyText = std::any_of(Entries_.begin(), Entries_.end(),
                                   [](const MetaDataEntry& e) { return e.IsText(); });
  // -2 tells the caller that the id is missing but text entries exist, so a search by tag may
  // still succeed; -1 means there are none. Find(id, tag) relies on this.
  return anyText ? -2 : -1;
}

int MetaData::Find(const std::string& tag, MetaDataEntry& entry) const {
  for (std::size_t i = 0; i < Entries_.size(); ++i) {
    if (Entries_[i].IsText() && Entries_[i].GetTag() == tag) {
      entry = Entries_[i];
      return static_cast<int>(i);
    }
  }
  entry = MetaDataEntry();
  const bool anyBinary = std::any_of(Entries_.begin(), Entries_.end(), [](const MetaDataEntry& e) {
    // Default entries carry kEmptyID and do not count as binary.
    return !e.IsText() && e.GetTagID() != MetaDataEntry::kEmptyID;
  });
  return anyBinary ? -2 : -1;
}

int MetaData::Find(int id, const std::string& tag, MetaDataEntry& entry) const {
  const int byId = Find(id, entry);
  // Example: with entries [id 5, text "#[A]"], Find(7, "#[A]", e) gets -2 by id and returns the
  // tag match at index 1.
  return byId == -2 ? Find(tag, entry) : byId;
}

void MetaData::Delete(int id) {
  auto it = std::find_if(Entries_.begin(), Entries_.end(),
                         [id](const MetaDataEntry& e) { return e.GetTagID() == id; });
  if (it != Entries_.end()) Entries_.erase(it);
}

void MetaData::Delete(const std::string& tag) {
  auto it = std::find_if(Entries_.begin(), Entries_.end(), [&tag](const MetaDataEntry& e) {
    return e.IsText() && e.GetTag() == tag;
  });
  if (it != Entries_.end()) Entries_.erase(it);
}

void MetaData::WriteBinary(std::ostream& os) const {
  for (const MetaDataEntry& e : Entries_) {
    if (!e.IsText()) os << e;
  }
}

void MetaData::WriteASCII(std::ostream& os) const {
  for (const MetaDataEntry& e : Entries_) {
    if (e.IsText()) os << e << "\n";
  }
}

std::istream& operator>>(std::istream& is, MetaData& data) {
  // A leading '#' selects the text section. Tags become entries, other '#' lines are read and
  // dropped, and the section ends at the first line not starting with '#'.
  if (is.peek() == '#') {
    std::string comment;
    while (is.good() && is.peek() == '#') {
      if (NextIs(is, '[')) {
        MetaDataEntry entry;
        if (!(is >> entry)) break;
        data.Entries_.push_back(std::move(entry));
      } else if (!ReadLine(is, comment)) {
        break;
      }
    }
    return is;
  }
  // Binary entries are read until the stream stops being good, and an entry is kept only if the
  // stream is still good after reading it. Entries are appended, so those already in data remain.
  while (is.good()) {
    MetaDataEntry entry;
    is >> entry;
    if (is.good()) data.Entries_.push_back(std::move(entry));
  }
  return is;
}

}  // namespace TARV
