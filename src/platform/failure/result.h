// A result that is either a value or the failure that kept it from being made. Returned by every
// call that can fail, so that a caller cannot drop a failure without a warning and no exception is
// thrown to say that something did not work.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/failure/failure.h"

namespace platform {

template <class T = void>
class [[nodiscard]] Result {
public:
    Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return held_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() & { return std::get<0>(held_); }
    const T& value() const& { return std::get<0>(held_); }
    T&& value() && { return std::get<0>(std::move(held_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when !ok().
    const Failure& failure() const& { return std::get<1>(held_); }
    Failure&& failure() && { return std::get<1>(std::move(held_)); }

private:
    std::variant<T, Failure> held_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    // Success.
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const Failure& failure() const& { return *failure_; }
    Failure&& failure() && { return *std::move(failure_); }

private:
    std::optional<Failure> failure_;
};

}  // namespace platform

// Returns the failure of `expr` (a Result) from the enclosing function, which returns a Result of
// any type; goes on when it succeeded.
#define OTA_TRY(expr)                                           \
    do {                                                        \
        if (auto ota_try_result = (expr); !ota_try_result.ok()) \
            return std::move(ota_try_result).failure();         \
    } while (false)
