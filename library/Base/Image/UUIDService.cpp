#include "Base/Image/UUIDService.h"

#include <uuid/uuid.h>

#include <algorithm>

namespace TARV {
namespace UUIDService {

Status Create(Bytes& out) {
  uuid_t id;
  uuid_generate(id);
  std::copy(id, id + 16, out.begin());
  if (uuid_is_null(id)) return Status::Failed;
  // Without a usable random source libuuid falls back to a time-based identifier; lacking a
  // network address it marks a random node with the multicast bit (byte 10, bit 0).
  if (uuid_type(id) == UUID_TYPE_DCE_TIME && (id[10] & 0x01) != 0) return Status::LocalOnly;
  return Status::Unique;
}

std::string ToText(const Bytes& bytes) {
  uuid_t id;
  std::copy(bytes.begin(), bytes.end(), id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

bool Parse(const std::string& text, Bytes& out) {
  // uuid_parse reads a C string, so an embedded zero must not shorten a longer text into a
  // valid one.
  if (text.size() != 36 || text.find('\0') != std::string::npos) return false;
  uuid_t id;
  if (uuid_parse(text.c_str(), id) != 0) return false;
  std::copy(id, id + 16, out.begin());
  return true;
}

}  // namespace UUIDService
}  // namespace TARV
