#pragma once
// Hit tests of touchable nodes in world coordinates.
#include <cmath>

#include "engine/core/Node.h"

namespace lw {

/// True when the node's world transform can be inverted, i.e. the node is not squashed to
/// nothing (scale 0 on some axis of it or of a parent). Such a node covers no point.
inline bool hasArea(const Node* node) {
    AffineTransform t = node->getNodeToWorldTransform();
    float det = t.a * t.d - t.b * t.c;
    return std::isfinite(det) && std::fabs(det) > 1e-9f;
}

/// True when the world point falls inside the node's box (0, 0)-(w, h), edges included,
/// under its whole world transform.
inline bool hitsBox(const Node* node, const Vec2& worldPoint, const Size& box) {
    if (!hasArea(node)) return false;
    Vec2 p = node->convertToNodeSpace(worldPoint);
    return p.x >= 0 && p.y >= 0 && p.x <= box.width && p.y <= box.height;
}

}  // namespace lw
