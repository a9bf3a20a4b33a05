/*
 * Implements the cursor window as pointer arithmetic: every length and position is a difference
 * between two of the four pointers, so an empty reader, with all four null, reports 0 throughout.
 * Moves clamp to the capacity, while reads are limited by the data end.
 */
#include "net/msgReader.h"

namespace msg {

msgReader::msgReader(const void* data, unsigned length) {
    if (!data) return;
    // The reader only reads; the pointers are non-const because writers share the layout.
    m_begin = static_cast<unsigned char*>(const_cast<void*>(data));
    m_capacityEnd = m_begin + length;
    m_cursor = m_begin;
    m_dataEnd = m_capacityEnd;
}

unsigned msgReader::getLength() const {
    return static_cast<unsigned>(m_dataEnd - m_begin);
}

unsigned msgReader::getPosition() const {
    return static_cast<unsigned>(m_cursor - m_begin);
}

unsigned msgReader::getAvaliableLength() const {
    // The comparison comes first because a negative difference cast to unsigned would look like a
    // huge available length.
    return m_cursor < m_dataEnd ? static_cast<unsigned>(m_dataEnd - m_cursor) : 0;
}

unsigned msgReader::getCapacity() const {
    return static_cast<unsigned>(m_capacityEnd - m_begin);
}

unsigned msgReader::setPosition(unsigned n) {
    const unsigned capacity = getCapacity();
    if (n > capacity) n = capacity;
    m_cursor = m_begin + n;
    return n;
}

unsigned msgReader::adjustOffset(int64_t d) {
    const int64_t capacity = getCapacity();
    // Signed 64-bit arithmetic lets a backward move go below zero before clamping: position 10
    // with d = -20 gives -10, then 0.
    int64_t position = static_cast<int64_t>(getPosition()) + d;
    if (position < 0) position = 0;
    if (position > capacity) position = capacity;
    m_cursor = m_begin + position;
    return static_cast<unsigned>(position);
}

bool msgReader::readBuf(void* dst, unsigned n) {
    if (getAvaliableLength() < n) return false;
    // A zero-length read succeeds without passing a possibly null pointer to memcpy.
    if (n > 0) {
        std::memcpy(dst, m_cursor, n);
        m_cursor += n;
    }
    return true;
}

}  // namespace msg
