#pragma once

#include "scripting/lua_addon.h"
#include "scripting/third_party_licenses.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

namespace tolvin
{
/** Gives scripts showWindow in the table __internal of "tolvin.third_party.licenses":
    a window that lists the licence notices of the open-source components the
    program contains. It only shows them. Message thread only. */
class ThirdPartyLicensesAddon : public LuaAddon
{
public:
    /** The notices as read-only text that scrolls both ways, no line wrapped:
        for each component its name, web address and notice, set apart by blank
        lines, the view at the top. */
    class ThirdPartyLicensesView : public juce::TextEditor
    {
    public:
        /** The window's content size. */
        static constexpr int width = 800, height = 400;

        /** Fills the view with the licences, in their order. */
        explicit ThirdPartyLicensesView (std::span<const ThirdPartyLicense> licences = getThirdPartyLicenses());

    private:
        JUCE_DECLARE_NON_COPYABLE (ThirdPartyLicensesView)
    };

    /** The window's title. */
    static constexpr const char* windowTitle = "Third Party Licenses";

    /** Sets showWindow afresh; "__internal" must be a table of the module. */
    void beforeUserScriptRuns (const lua::StateView& state, const juce::MemoryBlock& script) override;

    /** Opens a new window over the program's others and returns at once; it keeps
        the input to itself until closed, Escape closes it, and it goes when closed.
        Every call opens one more. */
    static void showWindow();
};
} // namespace tolvin
