/*
 * Swaps one environment variable for an object's lifetime; an optional keeps an unset variable
 * apart from an empty one, so each comes back as it was.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>
#include <utility>

namespace tolvin::test
{
namespace
{
    void assign (const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
} // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable (std::string variableName, const std::optional<std::string>& value)
    : name (std::move (variableName))
{
    // Copied before assign, since setenv may overwrite the text getenv points to.
    if (const char* old = std::getenv (name.c_str()))
        previous = old;
    assign (name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    assign (name, previous);
}
} // namespace tolvin::test
