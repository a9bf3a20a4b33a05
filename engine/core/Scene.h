#pragma once

#include "engine/core/Macros.h"
#include "engine/core/Node.h"

namespace lw {

/// The root of a displayed tree. Anchor (0,0), the window's size.
class Scene : public Node {
public:
    LW_CREATE_FUNC(Scene)
    bool init() override;

protected:
    Scene();
};

}  // namespace lw
