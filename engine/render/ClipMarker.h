#pragma once
// Clipping helpers: a pair of invisible children that bracket their parent's other
// children in draw order and limit drawing to the parent's box meanwhile.
#include <climits>

#include "engine/core/Node.h"

namespace lw {

class ClipMarker : public Node {
public:
    /// `begin` true: the opening marker (lowest z); false: the closing one (highest z).
    static ClipMarker* create(bool begin);
    /// Adds both markers to `owner`; the clip is the owner's box (0, 0, clipSize).
    static void attach(Node* owner, ClipMarker** begin, ClipMarker** end);
    void setClipSize(const Size& s) { clipSize_ = s; }
    void setClipping(bool on) { enabled_ = on; }
    void draw(Renderer& renderer, const AffineTransform& world, uint8_t displayedOpacity) override;

    static constexpr int kBeginZ = INT_MIN;
    static constexpr int kEndZ = INT_MAX;

protected:
    ClipMarker() = default;

private:
    bool begin_ = true;
    bool enabled_ = true;
    bool pushed_ = false;
    ClipMarker* partner_ = nullptr;
    Size clipSize_;
};

}  // namespace lw
