// Fuzz target of the frame cutter: a byte stream arrives in chunks of fuzzer-chosen sizes and
// is cut the way the network thread cuts it (the receive buffer filled, then the cut step with
// its merge). The frames cut must be exactly those a plain reading of the whole stream finds:
// every whole frame before the first length field below 2 or above the largest frame, then
// code 17 at such a field, or no code at all. Cutting must end on every input.
//
// Input: byte 0 seeds the chunk sizes, the rest is the stream.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/msgPocket.h"
#include "net/netWork.h"

namespace {

class CutterNet : public netWork {
public:
    CutterNet() = default;

    void reset() {
        SafeLock lock(mutex_);
        disconnectCode_ = 0;
        dropNetworkBuffersLocked();
        for (msg::msgPocket* p : receiveQueue_) freePool_.push_back(p);
        receiveQueue_.clear();
    }
    /// What the receive step does with `n` socket bytes.
    void receive(const uint8_t* data, size_t n) {
        msg::msgWriter& in = *recvBuffer_;
        in.setPosition(in.getLength());
        in.writeBuf(data, static_cast<unsigned>(n));
    }
    void cut() { dispatchPackets(); }
    int code() const { return disconnectCode(); }
    std::vector<std::string> frames() {
        std::vector<std::string> out;
        SafeLock lock(mutex_);
        for (msg::msgPocket* p : receiveQueue_) {
            out.emplace_back(p->getMemoryPtr<const char>(), p->getLength());
        }
        return out;
    }
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "fuzz_frames: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CutterNet* net = new CutterNet();
    if (size < 1) return 0;
    net->reset();
    const uint8_t seed = data[0];
    const uint8_t* stream = data + 1;
    const size_t n = size - 1;

    // The plain reading.
    std::vector<std::string> expected;
    bool bad = false;
    for (size_t at = 0; n - at >= 6;) {
        const uint32_t length = (uint32_t{stream[at]} << 24) | (uint32_t{stream[at + 1]} << 16) |
                                (uint32_t{stream[at + 2]} << 8) | uint32_t{stream[at + 3]};
        if (length < 2 || length > netWork::kMaxFrameLength) {
            bad = true;
            break;
        }
        if (n - at - 4 < length) break;
        expected.emplace_back(reinterpret_cast<const char*>(stream + at), length + 4);
        at += length + 4;
    }

    // The cutter, fed in chunks of 1 to 64 bytes drawn from the seed.
    uint32_t state = seed * 2654435761u + 1;
    for (size_t at = 0; at < n && net->code() == 0;) {
        state = state * 1103515245u + 12345u;
        const size_t chunk = std::min<size_t>(n - at, 1 + (state >> 16) % 64);
        net->receive(stream + at, chunk);
        net->cut();
        at += chunk;
    }
    // Bytes read in one turn are cut in the next.
    if (net->code() == 0) net->cut();

    if (net->frames() != expected) fail("frames differ from the plain reading");
    if (net->code() != (bad ? netWork::kCodeBadFrame : 0)) fail("wrong disconnect code");
    return 0;
}
