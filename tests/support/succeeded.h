// A Result as a GoogleTest assertion: ASSERT_TRUE(Succeeded(call)) shows the failure's text when
// the call failed.
#pragma once

#include <gtest/gtest.h>

#include "platform/failure/result.h"

namespace testsupport {

template <class T>
::testing::AssertionResult Succeeded(const platform::Result<T>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.failure().Text();
}

// The text of a failure, or "" when `result` succeeded.
template <class T>
std::string FailureText(const platform::Result<T>& result) {
    return result ? std::string() : result.failure().Text();
}

// ASSERT_TRUE(Holds(call, expected)): the call succeeded with `expected`; otherwise shows the
// failure's text, or the value it held instead.
template <class T>
::testing::AssertionResult Holds(const platform::Result<T>& result, const T& expected) {
    if (!result) return ::testing::AssertionFailure() << result.failure().Text();
    if (*result == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "held " << ::testing::PrintToString(*result);
}

}  // namespace testsupport
