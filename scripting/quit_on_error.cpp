/*
 * Stops JUCE's message loop if the switch is among the process's arguments or those set in their
 * place.
 */
#include "scripting/quit_on_error.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace tolvin
{
namespace
{
    std::optional<juce::StringArray>& argumentsOverride()
    {
        // Empty until set; an empty array that was set still replaces the process's arguments.
        static std::optional<juce::StringArray> arguments;
        return arguments;
    }
} // namespace

void setQuitOnErrorArguments (const juce::StringArray& arguments)
{
    argumentsOverride() = arguments;
}

void quitIfQuitOnErrorRequested()
{
    const auto arguments = argumentsOverride().value_or (juce::JUCEApplicationBase::getCommandLineParameterArray());
    if (arguments.contains (quitOnErrorSwitch))
        juce::MessageManager::getInstance()->stopDispatchLoop();
}
} // namespace tolvin
