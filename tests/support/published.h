#pragma once

#include <memory>
#include <utility>

namespace brevant::test {

// One of the program's modules or windows, made by a test and published
// under its program-wide pointer (dmCon, wCmdB2B, ...) as the program does.
// The pointer is withdrawn before the object goes, so nothing reaches a dead
// one; a pointer that meanwhile names another object is left alone.
template <typename T>
class Published {
public:
    explicit Published(T *&reference) : reference_(reference) {}
    ~Published() { reset(); }
    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;

    template <typename... Args>
    T &create(Args &&...args)
    {
        reset();
        object_ = std::make_unique<T>(std::forward<Args>(args)...);
        reference_ = object_.get();
        return *object_;
    }
    void reset()
    {
        if (object_ && reference_ == object_.get())
            reference_ = nullptr;
        object_.reset();
    }

    T *get() const { return object_.get(); }
    T *operator->() const { return object_.get(); }
    T &operator*() const { return *object_; }
    explicit operator bool() const { return bool(object_); }

private:
    T *&reference_;
    std::unique_ptr<T> object_;
};

} // namespace brevant::test
