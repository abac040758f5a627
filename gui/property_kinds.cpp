/*
 * Connects the member types of property groups with the conversions from and to node values.
 * PropGroup calls read() for a value that is present, compares the result with the member through
 * differs(), stores it, and may then call write(), which goes back through the group's setters.
 * The number kinds and bool check for finite values themselves and give the caller's fallback; the
 * kinds with a parser leave wrong input to it. Nothing is kept here between calls.
 */
#include "gui/property_kinds.h"

#include "gui/colour_values.h"
#include "gui/fill_values.h"
#include "gui/format_error.h"
#include "gui/justification_values.h"
#include "gui/modifier_keys_values.h"
#include "gui/mouse_cursor_values.h"
#include "gui/prop_group.h"
#include "gui/var_numbers.h"

#include <cmath>

namespace tolvin
{
namespace
{
    // NaN and infinities never become property values: the member keeps the fallback.
    template <typename Member>
    Member reportNonFinite (const juce::var& value, const PathProvider& path, const Member& fallback)
    {
        // A text can get here too, since the double and float kinds convert texts, and is reported
        // as it was written.
        reportFormatError (expectedFiniteNumber, value.isString() ? value.toString() : numberText (value), path());
        return fallback;
    }
} // namespace

bool PropertyKind<bool>::read (const juce::var& value, const PathProvider& path, const bool& fallback)
{
    // The check comes before the conversion, because NaN and the infinities differ from zero and
    // would read as true.
    return isNonFiniteNumber (value) ? reportNonFinite (value, path, fallback) : static_cast<bool> (value);
}

void PropertyKind<bool>::write (PropGroupBase& group, const juce::Identifier& name, const bool& member)
{
    group.setPropertyIfChanged (name, member);
}

int PropertyKind<int>::read (const juce::var& value, const PathProvider& path, const int& fallback)
{
    return isNonFiniteNumber (value) ? reportNonFinite (value, path, fallback) : toInt (value);
}

void PropertyKind<int>::write (PropGroupBase& group, const juce::Identifier& name, const int& member)
{
    group.setPropertyIfChanged (name, member);
}

double PropertyKind<double>::read (const juce::var& value, const PathProvider& path, const double& fallback)
{
    const auto number = static_cast<double> (value);
    // The converted number is tested, so a text that converts to an infinity is reported too,
    // while a text without digits, such as "abc", converts to 0 and is accepted.
    return std::isfinite (number) ? number : reportNonFinite (value, path, fallback);
}

void PropertyKind<double>::write (PropGroupBase& group, const juce::Identifier& name, const double& member)
{
    group.setPropertyIfChanged (name, member);
}

float PropertyKind<float>::read (const juce::var& value, const PathProvider& path, const float& fallback)
{
    const auto number = static_cast<double> (value);
    // Tested as a double before narrowing: 1e300 is finite as a double but too large for a float,
    // and such a cast would be undefined.
    return fitsInFloat (number) ? static_cast<float> (number) : reportNonFinite (value, path, fallback);
}

void PropertyKind<float>::write (PropGroupBase& group, const juce::Identifier& name, const float& member)
{
    // A stored number that narrows to the member (such as 0.1 or the integer 3) stays as it is.
    const auto& stored = group.getTree().getProperty (name);
    const auto number = static_cast<double> (stored);
    // The comparison is made as floats: 0.1f widens to about 0.1000000015, so comparing as doubles
    // would replace a stored 0.1.
    if (isFiniteNumber (stored) && fitsInFloat (number) && static_cast<float> (number) == member)
        return;

    // Widening is exact, so reading this value back gives the same float.
    group.setProperty (name, static_cast<double> (member));
}

juce::String PropertyKind<juce::String>::read (const juce::var& value, const PathProvider&, const juce::String&)
{
    return value.toString();
}

void PropertyKind<juce::String>::write (PropGroupBase& group, const juce::Identifier& name, const juce::String& member)
{
    // Passed on without comparing, and as text: a property read from the number 12 is written as
    // "12".
    group.setProperty (name, member);
}

juce::Colour PropertyKind<juce::Colour>::read (const juce::var& value, const PathProvider& path, const juce::Colour&)
{
    // The fallback is not used: what a wrong value turns into is up to parseColour, and only an
    // absent property takes the descriptor's default.
    return parseColour (value, path);
}

void PropertyKind<juce::Colour>::write (PropGroupBase& group, const juce::Identifier& name, const juce::Colour& member)
{
    // The stored value is compared with the canonical form, not with the parsed colour, so another
    // notation of the same colour is replaced.
    group.setPropertyIfDifferent (name, colourToVar (member));
}

Fill PropertyKind<Fill>::read (const juce::var& value, const PathProvider& path, const Fill&)
{
    return parseFill (value, path);
}

void PropertyKind<Fill>::write (PropGroupBase& group, const juce::Identifier& name, const Fill& member)
{
    group.setPropertyIfDifferent (name, fillToVar (member));
}

juce::Justification PropertyKind<juce::Justification>::read (const juce::var& value, const PathProvider& path,
                                                             const juce::Justification&)
{
    return parseJustification (value, path);
}

void PropertyKind<juce::Justification>::write (PropGroupBase& group, const juce::Identifier& name,
                                               const juce::Justification& member)
{
    group.setPropertyIfDifferent (name, justificationToVar (member));
}

juce::ModifierKeys PropertyKind<juce::ModifierKeys>::read (const juce::var& value, const PathProvider& path,
                                                           const juce::ModifierKeys&)
{
    return parseModifierKeys (value, path);
}

void PropertyKind<juce::ModifierKeys>::write (PropGroupBase& group, const juce::Identifier& name,
                                              const juce::ModifierKeys& member)
{
    group.setPropertyIfDifferent (name, modifierKeysToVar (member));
}

Orientation PropertyKind<Orientation>::read (const juce::var& value, const PathProvider& path, const Orientation&)
{
    return parseOrientation (value, path);
}

void PropertyKind<Orientation>::write (PropGroupBase& group, const juce::Identifier& name, const Orientation& member)
{
    group.setPropertyIfDifferent (name, orientationToVar (member));
}

HitTestMode PropertyKind<HitTestMode>::read (const juce::var& value, const PathProvider& path, const HitTestMode&)
{
    return parseHitTestMode (value, path);
}

void PropertyKind<HitTestMode>::write (PropGroupBase& group, const juce::Identifier& name, const HitTestMode& member)
{
    group.setPropertyIfDifferent (name, hitTestModeToVar (member));
}

juce::MouseCursor PropertyKind<juce::MouseCursor>::read (const juce::var& value, const PathProvider& path,
                                                         const juce::MouseCursor&)
{
    return parseMouseCursor (value, path);
}

void PropertyKind<juce::MouseCursor>::write (PropGroupBase& group, const juce::Identifier& name,
                                             const juce::MouseCursor& member)
{
    group.setPropertyIfDifferent (name, mouseCursorToVar (member));
}

GridTracks PropertyKind<GridTracks>::read (const juce::var& value, const PathProvider& path, const GridTracks&)
{
    return parseGridTracks (value, path);
}

void PropertyKind<GridTracks>::write (PropGroupBase& group, const juce::Identifier& name, const GridTracks& member)
{
    // Where the result is a table it is compared by content, so a newly built list equal to the
    // stored one causes no write.
    group.setPropertyIfDifferent (name, gridTracksToVar (member));
}
} // namespace tolvin
