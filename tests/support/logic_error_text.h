#pragma once

#include <stdexcept>
#include <string>

namespace tolvin::test
{
/** The text of the std::logic_error that call throws, or "" when it throws none. */
template <typename Call>
std::string logicErrorOf (Call&& call)
{
    try
    {
        call();
    }
    catch (const std::logic_error& error)
    {
        return error.what();
    }
    return {};
}
} // namespace tolvin::test
