#pragma once
// The platform's UUID service, a thin layer over libuuid. Identifiers travel as the 16 bytes of
// RFC 4122 in text order (the first group most significant byte first).

#include <array>
#include <cstdint>
#include <string>

namespace TARV {
namespace UUIDService {

using Bytes = std::array<std::uint8_t, 16>;

enum class Status {
  Unique,     ///< unique in space and time
  LocalOnly,  ///< unique only for this machine: time-based without a network address
  Failed,     ///< no identifier could be made
};

/// A new identifier in `out`.
Status Create(Bytes& out);

/// The 36-character lower-case text form.
std::string ToText(const Bytes& bytes);

/// Parses the 36-character text form (either case); false for anything else.
bool Parse(const std::string& text, Bytes& out);

}  // namespace UUIDService
}  // namespace TARV
