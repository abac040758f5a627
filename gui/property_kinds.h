#pragma once

#include "gui/fill.h"
#include "gui/grid_values.h"
#include "gui/hit_test_mode.h"
#include "gui/orientation.h"
#include "gui/path_provider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin
{
class PropGroupBase;

/** How a property group turns a present node value into a member of type
    Member (read), tells whether the member changed (differs) and writes the
    member's canonical form back (write). read never fails: a wrong value is
    reported with the property path and gives the kind's fallback (for the
    plain kinds, the descriptor's default). */
template <typename Member>
struct PropertyKind;

/** The comparison shared by the kinds whose values compare with !=. */
template <typename Member>
struct ComparedPropertyKind
{
    static bool differs (const Member& a, const Member& b) { return a != b; }
};

#define TOLVIN_DECLARE_PROPERTY_KIND(Member)                                                                           \
    template <>                                                                                                        \
    struct PropertyKind<Member> : ComparedPropertyKind<Member>                                                         \
    {                                                                                                                  \
        static Member read (const juce::var& value, const PathProvider& path, const Member& fallback);                 \
        static void write (PropGroupBase& group, const juce::Identifier& name, const Member& member);                  \
    };

/** The truth value; NaN and infinities are reported. */
TOLVIN_DECLARE_PROPERTY_KIND (bool)
/** The value as an integer, limited to the 32-bit range; NaN and infinities are reported. */
TOLVIN_DECLARE_PROPERTY_KIND (int)
/** The value as a double; NaN and infinities (also from texts) are reported. */
TOLVIN_DECLARE_PROPERTY_KIND (double)
/** The value as a float; values a float cannot hold are reported. */
TOLVIN_DECLARE_PROPERTY_KIND (float)
/** The value's text; never fails. */
TOLVIN_DECLARE_PROPERTY_KIND (juce::String)
TOLVIN_DECLARE_PROPERTY_KIND (juce::Colour)
TOLVIN_DECLARE_PROPERTY_KIND (Fill)
TOLVIN_DECLARE_PROPERTY_KIND (juce::Justification)
TOLVIN_DECLARE_PROPERTY_KIND (juce::ModifierKeys)
TOLVIN_DECLARE_PROPERTY_KIND (Orientation)
TOLVIN_DECLARE_PROPERTY_KIND (HitTestMode)
TOLVIN_DECLARE_PROPERTY_KIND (juce::MouseCursor)

#undef TOLVIN_DECLARE_PROPERTY_KIND

/** Track lists compare track by track. */
template <>
struct PropertyKind<GridTracks>
{
    static GridTracks read (const juce::var& value, const PathProvider& path, const GridTracks& fallback);
    static bool differs (const GridTracks& a, const GridTracks& b) { return ! sameGridTracks (a, b); }
    static void write (PropGroupBase& group, const juce::Identifier& name, const GridTracks& member);
};
} // namespace tolvin
