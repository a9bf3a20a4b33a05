#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lwsrv {

// SHA-256 of a byte string. The store keeps only this digest of each account id, so a copy of
// the database does not hand out the ids that log players in.
std::array<std::uint8_t, 32> sha256(std::string_view data);

// Lower-case hexadecimal text of a byte string.
std::string toHex(const std::uint8_t* data, std::size_t size);

}  // namespace lwsrv
