#pragma once

#include "core/error.h"

#include <memory>

namespace brevant {

// A module that another one uses but that is created after it (the program's
// creation order is fixed): the user keeps this handle and reaches the module
// through its owner once it exists. A handle may also name a module made
// beforehand, as a test does.
template <typename T>
class Later {
public:
    Later(const std::unique_ptr<T> &owner) : owner_(&owner) {}
    Later(T &made) : made_(&made) {}

    T &operator*() const { return *get(); }
    T *operator->() const { return get(); }

private:
    T *get() const
    {
        T *module = made_ ? made_ : owner_->get();
        // Only a handler run before the program finished starting could get here.
        if (!module)
            throw Error(QStringLiteral("Programul nu a terminat pornirea."));
        return module;
    }

    const std::unique_ptr<T> *owner_ = nullptr;
    T *made_ = nullptr;
};

} // namespace brevant
