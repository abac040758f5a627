#include "tools/vesk/run_tolvin_vesk.h"

#include "app/disable_juce_logger.h"
#include "app/single_instance.h"
#include "app/tolvin_vesk_app.h"
#include "foundation/help_request.h"

#include <iostream>
#include <memory>

namespace tolvin::vesk
{
namespace
{
    // JUCE's own log messages go nowhere from before main on.
    const DisableJuceLogger disableJuceLogger;

    // What JUCE's factory, a plain function, hands the application object.
    std::unique_ptr<SingleInstance> firstInstance;
    juce::String startingConfigName;

    juce::JUCEApplicationBase* createTolvinVeskApp()
    {
        return new TolvinVeskApp (std::move (firstInstance), startingConfigName);
    }
} // namespace

int runTolvinVesk (int argc, char* argv[], const juce::String& configName)
{
    // Asked before the instance check, so that it never reaches a running instance.
    if (asksForHelp (argc, argv))
    {
        std::cout << "usage: tolvin-vesk [--verbose] [--register-and-quit] [app.tolvin://ADDRESS]\n";
        return 0;
    }

    // JUCE 7.0.5 hands nothing over between instances on Linux, so ours runs
    // in front of JUCE's main, before any window or thread exists.
    auto instance = std::make_unique<SingleInstance> (joinCommandLine (argc, argv));
    switch (instance->getRole())
    {
        case SingleInstance::Role::handedOff: return 0;
        case SingleInstance::Role::failed:
            std::cerr << "tolvin-vesk: " << instance->getFailure() << std::endl;
            return 1;
        case SingleInstance::Role::first: break;
    }

    firstInstance = std::move (instance);
    startingConfigName = configName;
    juce::JUCEApplicationBase::createInstance = &createTolvinVeskApp;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
} // namespace tolvin::vesk
