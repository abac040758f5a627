#pragma once

#include "foundation/resource_finder.h"

#include <juce_core/juce_core.h>

#include <chrono>

namespace tolvin
{
/** The environment variable that shortens (or lengthens) the wait for the
    process lock: a whole number of milliseconds. Meant for tests. */
inline constexpr const char* processLockLimitVariable = "TOLVIN_PROCESS_LOCK_LIMIT_MS";

/** The tokens that flags are looked for in: the command line split at blanks,
    line feeds, carriage returns and tabs, a double-quoted group staying one
    token with its quotes. A flag counts only as a whole token, with case. */
juce::StringArray splitStartUpCommandLine (const juce::String& commandLine);

/** The command line as the start-up's "Args: " line shows it: its tokens
    joined by single blanks, each token that holds an address ("://") shown
    without user name, password, query and fragment, since the sign-in's
    redirect carries its code in the query ("<address>" when it does not parse). */
juce::String loggableCommandLine (const juce::String& commandLine);

/** The name the program's own preferences are kept under: the configured
    name cut before its first " STAGING", so a staging build shares the
    released program's folders. Everything else keeps the whole name. */
juce::String preferencesNameFor (const juce::String& configuredName);

/** How long a start waits for the process lock: processLockLimitVariable when
    it holds digits only, else ProcessLock::defaultLimit. */
std::chrono::milliseconds processLockLimit();

/** Copies the image that notifications show out of the finder into the
    product's temporary folder, replacing the file in one step. The copy's path,
    or the empty text when the image was not found or could not be written. */
juce::String prepareNotificationImage (const ResourceFinder& finder, const juce::File& temporaryFolder);
} // namespace tolvin
