/*
 * Owns a run of bytes and uses emptiness as its one sign of missing data, so a zero-length file
 * and a failed read look alike to callers.
 */
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace lw {

/// A blob of bytes. An empty blob means "no data" (a failed read).
class Data {
public:
    Data() = default;
    explicit Data(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}
    Data(const unsigned char* bytes, size_t size) : bytes_(bytes, bytes + size) {}

    // An empty vector may still give a non-null data(), so emptiness is mapped to nullptr; the
    // pointer goes stale once copy() or clear() changes the bytes.
    const unsigned char* getBytes() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    unsigned char* getBytes() { return bytes_.empty() ? nullptr : bytes_.data(); }
    size_t getSize() const { return bytes_.size(); }
    bool isNull() const { return bytes_.empty(); }
    void copy(const unsigned char* bytes, size_t size) { bytes_.assign(bytes, bytes + size); }
    void clear() { bytes_.clear(); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }
    std::string toString() const { return std::string(bytes_.begin(), bytes_.end()); }

    static const Data Null;

private:
    std::vector<unsigned char> bytes_;
};
inline const Data Data::Null{};

}  // namespace lw
