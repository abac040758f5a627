#pragma once

#include <juce_core/juce_core.h>

#include <csignal>

namespace tolvin
{
/** Makes the process write a crash report into the folder when it dies of a
    fatal signal, under a name formed now from the name, version, build commit,
    build time and the local time. Creates the folder when missing; does nothing
    when already installed. Message thread, during start-up. */
void installCrashHandler (const juce::File& folder, const juce::String& name, const juce::String& version,
                          const juce::String& buildCommit, const juce::String& buildTime);

/** Gives the calling thread an alternate signal stack of its own, on which the
    handler still runs after the thread overflowed its stack; it is released
    when the thread ends. Does nothing for a thread that has one. Call it first
    in every thread the program starts; it allocates, so never on the audio
    thread. */
void giveThreadACrashStack();

/** The handler itself: writes the report of the signal once per process and logs
    that it did. Runs inside a signal handler on the crashing thread, so it uses
    only async-signal-safe calls. */
void writeCrashDump (int signalNumber, const siginfo_t* info) noexcept;
} // namespace tolvin
