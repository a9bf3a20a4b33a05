#pragma once
// Reference counting with a deferred drop of the first reference.

#include <cstddef>
#include <vector>

namespace lw {

/// Base of every reference-counted engine object. A new object holds one reference;
/// autorelease() schedules one release() for the end of the current frame.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    /// Takes one reference.
    void retain();
    /// Drops one reference; the object is deleted when none is left.
    void release();
    /// Drops one reference when the autorelease pool is next drained. Returns this.
    Ref* autorelease();
    unsigned int getReferenceCount() const { return refCount_; }

protected:
    Ref() = default;

private:
    unsigned int refCount_ = 1;
};

/// The pool of deferred releases. The director drains it at the end of every frame.
class AutoreleasePool {
public:
    static AutoreleasePool& getInstance();

    void addObject(Ref* object);
    /// Releases every object added so far (once per addition). Objects added while
    /// draining are released too.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

/// Hands a new object's first reference to the pool and returns it, for create() functions.
template <typename T>
T* autoreleased(T* object) {
    object->autorelease();
    return object;
}

/// Retains in the constructor and releases in the destructor.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    explicit RefPtr(T* p) : p_(p) {
        if (p_) p_->retain();
    }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr& operator=(const RefPtr& o) {
        if (o.p_) o.p_->retain();
        if (p_) p_->release();
        p_ = o.p_;
        return *this;
    }
    ~RefPtr() {
        if (p_) p_->release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace lw
