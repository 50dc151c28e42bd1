#pragma once

#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace brevant::test {

// Runs `call` and returns the error it raised; fails the test when it
// raised none (saying `noError`) or one of another type.
template <class E>
std::optional<E> errorOf(const std::function<void()> &call, const char *noError = "no error raised")
{
    try {
        call();
    } catch (const E &e) {
        return e;
    } catch (const std::exception &e) {
        ADD_FAILURE() << "unexpected error type: " << e.what();
        return std::nullopt;
    }
    ADD_FAILURE() << noError;
    return std::nullopt;
}

} // namespace brevant::test
