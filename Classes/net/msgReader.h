#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/core/Ref.h"

namespace msg {

// A window on a memory block with a cursor. Four pointers into one block:
// begin <= cursor <= capacity end and begin <= data end <= capacity end.
// Length = data end - begin, position = cursor - begin, available = data end - cursor.
// A plain reader does not own its block; msgWriter adds ownership and growth.
//
// Reads never leave the block: positions and offsets are clamped, and a value read that would
// pass the data end yields 0, reports false and leaves the cursor where it was.
class msgReader : public lw::Ref {
public:
    msgReader() = default;
    // A reader over length bytes at data, which the caller keeps alive.
    msgReader(const void* data, unsigned length);
    ~msgReader() override = default;

    unsigned getLength() const;
    unsigned getPosition() const;
    // Bytes between the cursor and the data end; 0 when the cursor lies beyond the data end.
    unsigned getAvaliableLength() const;
    unsigned getCapacity() const;

    // cursor = begin + n, n clamped to the capacity. Returns the position set.
    unsigned setPosition(unsigned n);
    // cursor += d, clamped into [begin, capacity end]. Returns the new position.
    unsigned adjustOffset(int64_t d);

    template <typename T>
    T* getOffsetPtr() const {
        return reinterpret_cast<T*>(m_cursor);
    }
    template <typename T>
    T* getMemoryPtr() const {
        return reinterpret_cast<T*>(m_begin);
    }

    // Copies n bytes at the cursor into dst and advances past them. False (nothing copied,
    // cursor unchanged) when fewer than n bytes are available.
    bool readBuf(void* dst, unsigned n);

    // An integer at the cursor in host byte order, advancing past it. False and 0 when it would
    // pass the data end.
    template <typename T>
    bool readAtom(T& out) {
        static_assert(std::is_integral_v<T>);
        out = 0;
        if (getAvaliableLength() < sizeof(T)) return false;
        std::memcpy(&out, m_cursor, sizeof(T));
        m_cursor += sizeof(T);
        return true;
    }

    // An integer at the cursor stored big-endian (network order), without advancing. False and
    // 0 when it would pass the data end.
    template <typename T>
    bool peekBigEndian(T& out) const {
        static_assert(std::is_integral_v<T>);
        out = 0;
        if (getAvaliableLength() < sizeof(T)) return false;
        using U = std::make_unsigned_t<T>;
        U value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            value = static_cast<U>((value << 8) | m_cursor[i]);
        }
        out = static_cast<T>(value);
        return true;
    }

    // The same, advancing past the value when it was read.
    template <typename T>
    bool readBigEndian(T& out) {
        if (!peekBigEndian(out)) return false;
        m_cursor += sizeof(T);
        return true;
    }

protected:
    unsigned char* m_begin = nullptr;
    unsigned char* m_capacityEnd = nullptr;
    unsigned char* m_cursor = nullptr;
    unsigned char* m_dataEnd = nullptr;
};

}  // namespace msg
