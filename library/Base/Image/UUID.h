#pragma once
// Image identifiers.
//
// Every image carries a 16-byte universally unique identifier with a valid flag. A new image
// has the nil identifier, marked invalid; saving may give it a fresh one. The value keeps the
// layout of the platform's identifiers: Data1 (32 bits), Data2 and Data3 (16 bits each) as
// numbers and Data4 as eight bytes, so the text form of RFC 4122,
//
//   Data1    Data2 Data3 Data4[0..1] Data4[2..7]
//   00000005-0001-0000-0000-000005000000
//
// prints the three numbers in hexadecimal and then the bytes of Data4 in order. Identifiers come
// from the platform's UUID service or, on request, consecutively from a process-wide counter
// (not locked: one thread at a time).

#include <cstdint>
#include <ostream>
#include <string>

#include "Base/Common/Debug.h"

namespace TARV {

class UUID : public Debug {
 public:
  struct Value {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
  };

  /// The nil identifier, invalid.
  UUID();
  UUID(const UUID& other) = default;
  UUID& operator=(const UUID& other) = default;
  /// SetFromString (text).
  explicit UUID(const std::string& text);
  virtual ~UUID();

  /// Back to the nil identifier, invalid.
  void Invalidate();

  /// Parses the 36-character text form (either case). Anything else reports an error, leaves
  /// the identifier invalid and returns false.
  bool SetFromString(const std::string& text);

  void GetString(std::string& out) const;
  std::string GetString() const;

  /// A new identifier from the platform's UUID service; stays invalid when it fails.
  void AssignUUID_Global();

  /// A new identifier: consecutively from the process-wide counter (Data1 = n, Data2 = 1,
  /// the last four bytes of Data4 n little-endian), or from the platform's service.
  static UUID Generate(bool consecutively = false);

  bool IsValid() const { return Valid_; }
  const Value& GetValue() const { return Value_; }

  /// Compares the 16-byte values; the valid flags are not compared.
  bool operator==(const UUID& other) const;
  bool operator!=(const UUID& other) const { return !(*this == other); }

 private:
  Value Value_;
  bool Valid_;
};

std::ostream& operator<<(std::ostream& os, const UUID& id);

}  // namespace TARV
