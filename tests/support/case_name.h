#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tolvin::test
{
/** A case's description as a test name: letters and digits kept, spaces made
    underscores, the rest dropped (test names allow nothing else). */
inline std::string caseName (std::string_view description)
{
    std::string name;
    for (const char ch : description)
    {
        if (std::isalnum (static_cast<unsigned char> (ch)))
            name += ch;
        else if (ch == ' ')
            name += '_';
    }
    return name;
}

/** Names each case of a parameterised test after its `what` text (caseName).
    Pass it as the last argument of INSTANTIATE_TEST_SUITE_P. */
struct NameFromWhat
{
    template <typename ParamInfo>
    std::string operator() (const ParamInfo& info) const
    {
        return caseName (info.param.what);
    }
};
} // namespace tolvin::test
