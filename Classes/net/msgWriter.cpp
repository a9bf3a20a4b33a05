/*
 * Adds a growing heap block to the reader's window. All growth goes through setSize, which reports
 * failure only by leaving the capacity unchanged, so callers check the capacity again before
 * moving a pointer. Growth may move the block, which invalidates pointers obtained from it
 * earlier.
 */
#include "net/msgWriter.h"

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace msg {

msgWriter::~msgWriter() {
    clear();
}

void msgWriter::setSize(unsigned n) {
    assert(!m_notOwnMemory && "a writer that does not own its memory cannot grow");
    if (m_notOwnMemory) return;
    // Rounds up to a multiple of 256 strictly above n: 255 gives 256, while 256 gives 512.
    const uint64_t wanted = (static_cast<uint64_t>(n) + 256) & ~static_cast<uint64_t>(255);
    if (wanted > 0xFFFFFF00u) return;  // beyond what 32-bit positions can describe
    const std::size_t capacity = static_cast<std::size_t>(wanted);
    // Saved as offsets because realloc may move the block and leave the old pointers dangling.
    const std::size_t position = getPosition();
    const std::size_t length = getLength();
    auto* block = static_cast<unsigned char*>(std::realloc(m_begin, capacity));
    if (!block) return;  // the old block stays as it was
    m_begin = block;
    m_capacityEnd = block + capacity;
    m_cursor = block + (position < capacity ? position : capacity);
    m_dataEnd = block + (length < capacity ? length : capacity);
}

unsigned msgWriter::reserve(unsigned n) {
    const unsigned before = getCapacity();
    if (n > before) setSize(n);
    return before;
}

// Bytes gained by lengthening are not initialised; shortening pulls the cursor back to the new
// end.
void msgWriter::setLength(unsigned n) {
    if (n > getCapacity()) setSize(n);
    if (n > getCapacity()) return;
    m_dataEnd = m_begin + n;
    if (m_cursor > m_dataEnd) m_cursor = m_dataEnd;
}

unsigned msgWriter::setPosition(unsigned n) {
    if (n > getCapacity()) setSize(n);
    if (n > getCapacity()) return getPosition();
    m_cursor = m_begin + n;
    if (m_cursor > m_dataEnd) m_dataEnd = m_cursor;
    return n;
}

unsigned msgWriter::adjustOffset(unsigned d) {
    // The 64-bit sum cannot wrap round to a small position that would pass the capacity check.
    const uint64_t target = static_cast<uint64_t>(getPosition()) + d;
    if (target > getCapacity()) {
        if (target <= 0xFFFFFFFFu) setSize(static_cast<unsigned>(target));
        if (target > getCapacity()) return getPosition();
    }
    m_cursor = m_begin + target;
    if (m_cursor > m_dataEnd) m_dataEnd = m_cursor;
    return getPosition();
}

// src must not point into this writer's own block, since growing may free it before the copy.
void msgWriter::writeBuf(const void* src, unsigned n) {
    if (n == 0 || !src) return;
    const unsigned room = static_cast<unsigned>(m_capacityEnd - m_cursor);
    if (room < n) {
        // Grows from the capacity, not the cursor: capacity 512, position 500 and n = 20 ask for
        // 532 and get 768.
        const uint64_t wanted = static_cast<uint64_t>(getCapacity()) + n;
        if (wanted <= 0xFFFFFFFFu) setSize(static_cast<unsigned>(wanted));
        if (static_cast<unsigned>(m_capacityEnd - m_cursor) < n) return;
    }
    std::memcpy(m_cursor, src, n);
    m_cursor += n;
    // Overwriting earlier bytes leaves the length alone; only writing past the data end extends
    // it.
    if (m_cursor > m_dataEnd) m_dataEnd = m_cursor;
}

void msgWriter::clear() {
    if (!m_notOwnMemory) std::free(m_begin);
    // Null pointers make a repeated clear harmless and let an owning writer allocate afresh
    // through realloc.
    m_begin = nullptr;
    m_capacityEnd = nullptr;
    m_cursor = nullptr;
    m_dataEnd = nullptr;
}

}  // namespace msg
