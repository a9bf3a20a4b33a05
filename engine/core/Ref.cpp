/*
 * Objects start with one reference and delete themselves when release() drops the last;
 * autorelease() only queues the pointer in one shared pool, whose clear() makes that release
 * later.
 */
#include "engine/core/Ref.h"

#include <algorithm>
#include <cassert>

namespace lw {

Ref::~Ref() = default;

void Ref::retain() {
    ++refCount_;
}

void Ref::release() {
    assert(refCount_ > 0);
    if (--refCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::getInstance().addObject(this);
    return this;
}

AutoreleasePool& AutoreleasePool::getInstance() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::addObject(Ref* object) {
    objects_.push_back(object);
}

void AutoreleasePool::clear() {
    // Releasing may destroy objects whose destructors autorelease more: loop until empty.
    while (!objects_.empty()) {
        // The swap keeps additions made during release() from invalidating the loop's iterators.
        std::vector<Ref*> batch;
        batch.swap(objects_);
        for (Ref* r : batch) r->release();
    }
}

// Entries that a running clear() has already swapped out are not found.
bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace lw
