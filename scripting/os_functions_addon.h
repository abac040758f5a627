#pragma once

#include "scripting/lua_addon.h"

#include <functional>
#include <optional>

namespace tolvin
{
/** Gives scripts launchUrl, time and date in the table __internal of "tolvin.system". */
class OsFunctionsAddon : public LuaAddon
{
public:
    /** Opens a URL that passed the scheme check; the outcome is not reported to the script. */
    using UrlLauncher = std::function<void (const juce::String& url)>;
    /** The system time in milliseconds since 1970-01-01 00:00 UTC. */
    using Clock = std::function<juce::int64()>;

    /** The runtime's add-on opens URLs with the desktop's handler and reads the system clock. */
    explicit OsFunctionsAddon (UrlLauncher launcher = openInDefaultBrowser,
                               Clock clock = juce::Time::currentTimeMillis);

    /** Hands the URL to the desktop's default handler (launchUrl, no shell involved). */
    static void openInDefaultBrowser (const juce::String& url);

    /** Sets the three functions afresh; "__internal" must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;

    /** The URL that launchUrl opens for a text: with "http://" in front when it has
        no scheme, unchanged for the schemes "http", "https" and "app.tolvin", and
        nothing for any other scheme (case-sensitive). */
    static std::optional<juce::String> urlToOpen (const juce::String& text);

private:
    UrlLauncher urlLauncher;
    Clock clock;
};
} // namespace tolvin
