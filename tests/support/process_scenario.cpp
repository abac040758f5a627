#include "tests/support/process_scenario.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace tolvin::test
{
void ScenarioChecks::check (bool condition, std::string_view what)
{
    if (! condition)
        failed.append (what).append ("\n");
}

void runScenario (const std::function<void (ScenarioChecks&)>& scenario)
{
    std::string failures;
    {
        ScenarioChecks checks;
        try
        {
            scenario (checks);
        }
        catch (const std::exception& e)
        {
            checks.check (false, std::string ("unexpected exception: ") + e.what());
        }
        failures = checks.failures();
    }

    std::fflush (stdout);
    std::fputs (failures.c_str(), stderr);
    std::fflush (stderr);
    // Leave at once: the checks are done, and static destruction with JUCE
    // still initialised on the stack of main would only add noise.
    std::_Exit (failures.empty() ? EXIT_SUCCESS : EXIT_FAILURE);
}

void expectScenarioPasses (const std::function<void (ScenarioChecks&)>& scenario)
{
    EXPECT_EXIT (runScenario (scenario), ::testing::ExitedWithCode (EXIT_SUCCESS), "");
}
} // namespace tolvin::test
