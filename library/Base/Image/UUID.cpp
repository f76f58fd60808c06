/*
 * Converts between the Data1/Data2/Data3/Data4 fields of a UUID value and the 16 bytes that
 * UUIDService works in, so parsing, printing, creation and comparison all pass through those
 * bytes. FromBytes and ToBytes read and write the three numeric fields most significant byte
 * first. Consecutive identifiers come from a file-scope counter that has no lock. The valid flag
 * becomes true only after a successful parse, a service creation or a consecutive generation.
 */
#include "Base/Image/UUID.h"

#include <cstring>

#include "Base/Common/Diagnostics.h"
#include "Base/Image/UUIDService.h"

namespace TARV {

namespace {

// Next number that Generate(true) hands out; it starts at 0 and is shared by the whole process.
std::int32_t ConsecutiveCounter = 0;

// Bytes 0..3 become Data1, 4..5 Data2 and 6..7 Data3, each first byte most significant; bytes
// 8..15 are copied into Data4 in order, so text 0f1e2d3c-… gives Data1 0x0f1e2d3c.
UUID::Value FromBytes(const UUIDService::Bytes& b) {
  UUID::Value v;
  v.Data1 = (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
            (static_cast<std::uint32_t>(b[2]) << 8) | b[3];
  v.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
  v.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
  std::memcpy(v.Data4, b.data() + 8, 8);
  return v;
}

// Inverse of FromBytes, so ToBytes(FromBytes(b)) equals b for every b.
UUIDService::Bytes ToBytes(const UUID::Value& v) {
  UUIDService::Bytes b;
  b[0] = static_cast<std::uint8_t>(v.Data1 >> 24);
  b[1] = static_cast<std::uint8_t>(v.Data1 >> 16);
  b[2] = static_cast<std::uint8_t>(v.Data1 >> 8);
  b[3] = static_cast<std::uint8_t>(v.Data1);
  b[4] = static_cast<std::uint8_t>(v.Data2 >> 8);
  b[5] = static_cast<std::uint8_t>(v.Data2);
  b[6] = static_cast<std::uint8_t>(v.Data3 >> 8);
  b[7] = static_cast<std::uint8_t>(v.Data3);
  std::memcpy(b.data() + 8, v.Data4, 8);
  return b;
}

}  // namespace

UUID::UUID() : Value_(), Valid_(false) {}

UUID::UUID(const std::string& text) : Value_(), Valid_(false) {
  SetFromString(text);
}

UUID::~UUID() = default;

void UUID::Invalidate() {
  Value_ = Value();
  Valid_ = false;
}

// On failure Value_ keeps its previous contents and only the flag is cleared.
bool UUID::SetFromString(const std::string& text) {
  UUIDService::Bytes bytes;
  if (!UUIDService::Parse(text, bytes)) {
    KOV_ERR("UUID could not be read!");
    Valid_ = false;
    return false;
  }
  Value_ = FromBytes(bytes);
  Valid_ = true;
  return true;
}

void UUID::GetString(std::string& out) const {
  out = UUIDService::ToText(ToBytes(Value_));
}

std::string UUID::GetString() const {
  return UUIDService::ToText(ToBytes(Value_));
}

// LocalOnly reports an error but still takes the bytes as valid; only Failed resets to the nil
// identifier.
void UUID::AssignUUID_Global() {
  UUIDService::Bytes bytes;
  switch (UUIDService::Create(bytes)) {
    case UUIDService::Status::Unique:
      break;
    case UUIDService::Status::LocalOnly:
      KOV_ERR("UUID_LOCAL_ONLY guaranteed uniqueness for the generating machine, only!");
      break;
    case UUIDService::Status::Failed:
      KOV_ERR("Could not create UUID!");
      Invalidate();
      return;
  }
  Value_ = FromBytes(bytes);
  Valid_ = true;
}

UUID UUID::Generate(bool consecutively) {
  UUID id;
  if (!consecutively) {
    id.AssignUUID_Global();
    return id;
  }
  // Example: counter 5 gives Data1 5 and Data4 bytes 00 00 00 00 05 00 00 00, printed as
  // 00000005-0001-0000-0000-000005000000.
  const std::uint32_t n = static_cast<std::uint32_t>(ConsecutiveCounter);
  id.Value_.Data1 = n;
  id.Value_.Data2 = 1;
  id.Value_.Data3 = 0;
  for (int i = 0; i < 4; ++i) {
    id.Value_.Data4[i] = 0;
    id.Value_.Data4[4 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  }
  id.Valid_ = true;
  // Wraps like the 32-bit counter it stands for, without signed overflow.
  ConsecutiveCounter = static_cast<std::int32_t>(n + 1u);
  return id;
}

// Byte forms are compared, so two nil identifiers are equal whatever their flags.
bool UUID::operator==(const UUID& other) const {
  return ToBytes(Value_) == ToBytes(other.Value_);
}

std::ostream& operator<<(std::ostream& os, const UUID& id) {
  return os << id.GetString();
}

}  // namespace TARV
