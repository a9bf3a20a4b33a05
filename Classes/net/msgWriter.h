#pragma once

#include <cstdint>
#include <type_traits>

#include "net/msgReader.h"

namespace msg {

// A reader that owns its block and can write into it, growing it as needed. Growth rounds the
// requested size up to the next multiple of 256 strictly above it (0 and 255 give 256, 256
// gives 512); the capacity never shrinks except through clear().
class msgWriter : public msgReader {
public:
    msgWriter() = default;
    ~msgWriter() override;

    // Ensures a capacity of at least n. Returns the capacity before the call.
    unsigned reserve(unsigned n);
    // data end = begin + n (growing to n if needed); a cursor beyond it is pulled back.
    void setLength(unsigned n);
    // cursor = begin + n (growing to n if needed); the data end follows a cursor that passes it.
    unsigned setPosition(unsigned n);
    // cursor += d, growing the block when the cursor passes the capacity; the data end follows.
    // Returns the new position.
    unsigned adjustOffset(unsigned d);

    // Copies n bytes at the cursor, growing to (capacity + n) when fewer than n bytes of room
    // are left, and advances the cursor; the data end follows.
    void writeBuf(const void* src, unsigned n);

    // An integer at the cursor in host byte order.
    template <typename T>
    void writeAtom(T value) {
        static_assert(std::is_integral_v<T>);
        writeBuf(&value, sizeof(T));
    }

    // An integer at the cursor in big-endian (network) order.
    template <typename T>
    void writeBigEndian(T value) {
        static_assert(std::is_integral_v<T>);
        using U = std::make_unsigned_t<T>;
        const U bits = static_cast<U>(value);
        unsigned char bytes[sizeof(T)];
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bytes[i] = static_cast<unsigned char>(bits >> (8 * (sizeof(T) - 1 - i)));
        }
        writeBuf(bytes, sizeof(T));
    }

    // Frees the block (unless the writer does not own it) and nulls every pointer. The writer
    // grows again on its next write.
    void clear();

    // Reallocates the block to the multiple of 256 strictly above n, keeping the cursor and the
    // data end at their positions.
    void setSize(unsigned n);

protected:
    // Set when the block belongs to someone else; such a writer never grows or frees.
    int m_notOwnMemory = 0;
};

}  // namespace msg
