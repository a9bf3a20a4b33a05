/*
 * Hashes bytes in one OpenSSL call and spells bytes as text, with no shared state; a failed digest
 * throws, so no caller gets the zero-filled array.
 */
#include "server/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lwsrv {

std::array<std::uint8_t, 32> sha256(std::string_view data) {
    std::array<std::uint8_t, 32> out{};
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != out.size()) {
        throw std::runtime_error("SHA-256 digest failed");
    }
    return out;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High four bits first: 0xA7 gives index 10, 'a', then 7, '7'.
        out.push_back(kDigits[data[i] >> 4]);
        out.push_back(kDigits[data[i] & 15]);
    }
    return out;
}

}  // namespace lwsrv
