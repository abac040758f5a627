#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>

namespace tolvin::test
{
/** An error value with the category name and message it must show. */
struct MessageCase
{
    std::string what;
    std::error_code code;
    std::string categoryName;
    std::string message;
};

/** The check of an error category's name and messages; its test is in
    network_errors_test.cpp, and each category's tests instantiate it over a
    table of their own values. */
class CategoryMessage : public ::testing::TestWithParam<MessageCase>
{
};
} // namespace tolvin::test
