#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lwsrv {

// Frame layout, both directions: a 4-byte big-endian length (= body length + 2), a 2-byte
// big-endian message id, then the protobuf body.
constexpr std::size_t kFrameHeader = 6;
// The largest accepted length field: a body of up to 64 KiB - 2 bytes.
constexpr std::uint32_t kMaxFrameLength = 64 * 1024;

struct Frame {
    std::uint16_t id = 0;
    std::string body;
};

// Builds one frame around a body.
std::string makeFrame(std::uint16_t id, std::string_view body);

// Cuts a byte stream into frames. Bytes may arrive in any pieces; a frame is handed out once
// its last byte is in. A length field below 2 or above kMaxFrameLength breaks the stream for
// good: the connection it came from is to be dropped.
class FrameIntake {
public:
    // Appends received bytes. Returns false when the stream is (or was already) broken.
    bool push(const void* data, std::size_t size);
    // The next complete frame, if any.
    std::optional<Frame> pop();
    bool broken() const { return broken_; }
    // True when a whole frame is waiting to be handed out.
    bool hasFrame() const;
    // Drops every byte received and not yet handed out.
    void clear() {
        buffer_.clear();
        buffer_.shrink_to_fit();
        start_ = 0;
    }
    // Bytes received and not yet handed out.
    std::size_t pending() const { return buffer_.size() - start_; }

private:
    void check();

    std::vector<std::uint8_t> buffer_;
    std::size_t start_ = 0;
    bool broken_ = false;
};

}  // namespace lwsrv
