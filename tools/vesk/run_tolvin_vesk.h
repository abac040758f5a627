#pragma once

#include <juce_core/juce_core.h>

namespace tolvin::vesk
{
/** The program's main: hands the command line to a running instance and
    ends (0), or fails to reach one or to become one (its reason on standard
    error, 1), or runs the program on JUCE's main over the embedded
    configuration configName and returns its exit code. */
int runTolvinVesk (int argc, char* argv[], const juce::String& configName);
} // namespace tolvin::vesk
