// The caller's objects whose bytes an analysis reads in place, without a
// copy: path texts and `bytes` contents. Holding a reference keeps each one
// alive however the caller's containers change while the interpreter lock
// is released; `str` and `bytes` never change their own bytes. Texts of
// other types are copied into storage kept here as well.
#pragma once

#include <Python.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace vossik::py {

class HeldReferences {
public:
    HeldReferences() = default;
    HeldReferences(const HeldReferences&) = delete;
    HeldReferences& operator=(const HeldReferences&) = delete;
    ~HeldReferences() {
        // A thread ended by a finalising interpreter while it takes the lock
        // back unwinds through here without the lock: then the references
        // are left to the interpreter that is going away.
        if (!lock_released_) {
            for (PyObject* object : objects_) Py_DECREF(object);
        }
    }

    // Room for `count` more objects, so that a large inventory is not
    // copied as the list grows.
    void expect(std::size_t count) { objects_.reserve(objects_.size() + count); }

    // Keeps `object` alive for the holder's lifetime.
    void hold(PyObject* object) {
        objects_.push_back(object);
        Py_INCREF(object);
    }
    // A copy of `bytes` that lives as long as the holder.
    std::string_view keep_copy(std::string bytes) { return copies_.emplace_back(std::move(bytes)); }

    // Brackets a stretch without the interpreter lock.
    void lock_released() { lock_released_ = true; }
    void lock_taken_back() { lock_released_ = false; }

private:
    std::vector<PyObject*> objects_;
    std::deque<std::string> copies_;
    bool lock_released_ = false;
};

}  // namespace vossik::py
