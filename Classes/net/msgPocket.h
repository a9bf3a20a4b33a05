#pragma once

#include "net/msgWriter.h"

namespace msg {

// The pooled buffer of one frame: a writer created with a reserve of 256 bytes, which gives it
// a capacity of 512.
class msgPocket : public msgWriter {
public:
    msgPocket() { reserve(256); }
};

}  // namespace msg
