#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace tolvin::test
{
/** Names each case of a parameterised test after its description, the case's
    `what` text: letters and digits kept, spaces made underscores, the rest
    dropped (test names allow nothing else). Pass it as the last argument of
    INSTANTIATE_TEST_SUITE_P. */
struct NameFromWhat
{
    template <typename ParamInfo>
    std::string operator() (const ParamInfo& info) const
    {
        std::string name;
        for (const char ch : std::string_view (info.param.what))
        {
            if (std::isalnum (static_cast<unsigned char> (ch)))
                name += ch;
            else if (ch == ' ')
                name += '_';
        }
        return name;
    }
};
} // namespace tolvin::test
