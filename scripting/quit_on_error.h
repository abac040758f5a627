#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The command-line switch that makes every reported Lua error end the program. */
inline constexpr const char* quitOnErrorSwitch = "--quit-on-error";

/** When the program's arguments hold "--quit-on-error", posts a quit message to the
    message loop (the loop ends after the current message); otherwise does nothing. */
void quitIfQuitOnErrorRequested();

/** Replaces the arguments that quitIfQuitOnErrorRequested reads, which are the
    process's own (juce::JUCEApplicationBase::getCommandLineParameterArray) until then. */
void setQuitOnErrorArguments (const juce::StringArray& arguments);
} // namespace tolvin
