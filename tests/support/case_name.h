#pragma once

#include <cctype>
#include <ostream>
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

/** A case of a table whose `what` says what it is. */
template <typename Case>
concept DescribedCase = requires (std::ostream& out, const Case& c)
{
    out << c.what;
};

/** Prints a case by its `what` text, so that GoogleTest's "GetParam() = "
    names it. GoogleTest finds a printer by argument-dependent lookup, which
    looks only in the case's own namespace: a file whose cases live in an
    unnamed namespace brings this printer there with
    `using tolvin::test::PrintTo;`. */
template <DescribedCase Case>
void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.what;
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
