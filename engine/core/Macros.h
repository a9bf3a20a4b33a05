#pragma once
// Helper macros of the engine layer.

/// Declares `static T* create()`: constructs with new, calls init(); on success the object
/// is autoreleased and returned, otherwise it is deleted and null is returned.
#define LW_CREATE_FUNC(T)       \
    static T* create() {        \
        T* obj = new T();       \
        if (obj->init()) {      \
            obj->autorelease(); \
            return obj;         \
        }                       \
        delete obj;             \
        return nullptr;         \
    }
