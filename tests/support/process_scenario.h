#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

namespace tolvin::test
{
/** Collects the failed checks of a scenario that runs in a death-test child,
    where gtest's own assertions do not reach the parent. */
class ScenarioChecks
{
public:
    /** Records a failure described by what unless condition holds. */
    void check (bool condition, std::string_view what);

    /** Records a failure showing both values unless they compare equal. */
    template <typename Actual, typename Expected>
    void expectEqual (const Actual& actual, const Expected& expected, std::string_view what)
    {
        if (! (actual == expected))
            check (false, std::string (what) + "\n  actual:   " + ::testing::PrintToString (actual)
                              + "\n  expected: " + ::testing::PrintToString (expected));
    }

    /** Everything that failed, one entry a line; empty when all held. */
    const std::string& failures() const noexcept { return failed; }

private:
    std::string failed;
};

/** Runs the scenario and ends the process: exit code 0 when every check held,
    else 1 with the failures on standard error. The statement of a death test,
    so that process-wide state the scenario sets up (loggers, shutdown) stays
    in that child. */
[[noreturn]] void runScenario (const std::function<void (ScenarioChecks&)>& scenario);

/** Runs the scenario in a child process of its own and expects every check to hold. */
void expectScenarioPasses (const std::function<void (ScenarioChecks&)>& scenario);
} // namespace tolvin::test
