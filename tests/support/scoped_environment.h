#pragma once

#include <optional>
#include <string>

namespace tolvin::test
{
/** Sets (or, with no value, removes) an environment variable and puts back
    what it was when the object goes. Set variables before starting threads
    that read the environment. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};
} // namespace tolvin::test
