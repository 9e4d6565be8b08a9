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

}  // namespace testsupport
