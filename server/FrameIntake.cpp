/*
 * Builds length-prefixed frames and cuts received bytes back into them. push appends to buffer_,
 * pop copies out the frame at start_ and moves start_ past it, and both then run check on the
 * length now in front. That keeps the length hasFrame and pop read within range.
 */
#include "server/FrameIntake.h"

#include <cstring>

namespace lwsrv {
namespace {

std::uint32_t readLength(const std::uint8_t* p) {
    // Cast before shifting: a byte of 128 or more shifted by 24 would overflow int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

}  // namespace

std::string makeFrame(std::uint16_t id, std::string_view body) {
    // The length counts the id but not itself: a 3-byte body gives 5, and 9 bytes in all.
    std::uint32_t length = static_cast<std::uint32_t>(body.size() + 2);
    std::string out;
    out.reserve(body.size() + kFrameHeader);
    out.push_back(char(length >> 24));
    out.push_back(char(length >> 16));
    out.push_back(char(length >> 8));
    out.push_back(char(length));
    out.push_back(char(id >> 8));
    out.push_back(char(id));
    out.append(body);
    return out;
}

bool FrameIntake::push(const void* data, std::size_t size) {
    if (broken_) return false;
    // Drop what was handed out before growing, so the buffer holds at most the unread tail.
    if (start_ > 0 && (start_ == buffer_.size() || start_ >= 4096)) {
        // A shorter prefix stays while unread bytes follow it, which spares moving them on each
        // push.
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
        start_ = 0;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    buffer_.insert(buffer_.end(), bytes, bytes + size);
    check();
    return !broken_;
}

void FrameIntake::check() {
    if (pending() < 4) return;
    std::uint32_t length = readLength(buffer_.data() + start_);
    if (length < 2 || length > kMaxFrameLength) {
        broken_ = true;
        buffer_.clear();
        start_ = 0;
    }
}

bool FrameIntake::hasFrame() const {
    if (broken_ || pending() < kFrameHeader) return false;
    return pending() >= std::size_t(readLength(buffer_.data() + start_)) + 4;
}

std::optional<Frame> FrameIntake::pop() {
    if (broken_ || pending() < kFrameHeader) return std::nullopt;
    const std::uint8_t* p = buffer_.data() + start_;
    std::uint32_t length = readLength(p);
    std::size_t total = std::size_t(length) + 4;
    if (pending() < total) return std::nullopt;
    Frame frame;
    frame.id = static_cast<std::uint16_t>((p[4] << 8) | p[5]);
    // check has already refused lengths below 2, so this cannot wrap.
    frame.body.assign(reinterpret_cast<const char*>(p + kFrameHeader), length - 2);
    start_ += total;
    // This may clear the buffer and break the stream; the frame is already a copy and is still
    // returned.
    check();
    return frame;
}

}  // namespace lwsrv
