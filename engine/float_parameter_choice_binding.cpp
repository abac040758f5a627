/*
 * Maps a host's 0..1 value onto a fixed list of numbers and back. The list is read once, at
 * construction; later property changes re-read only the default, the value or the unit. Both
 * numbers pass through findAllowed before they are stored, so what is kept is a listed number. The
 * host-facing conversions work from the stored state and do not read the target.
 */
#include "engine/float_parameter_choice_binding.h"

#include "engine/fixed_choice_parameter.h"
#include "engine/host_binding_values.h"
#include "engine/unexpected_value_warning.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    // The warning about an unexpected number lists at most this many of the allowed ones.
    constexpr std::size_t maxListedValues = 10;

    // The shortest text that reads back as the same number.
    std::string numberText (double number)
    {
        return fmt::format ("{}", number);
    }

    double nearestOf (const std::vector<double>& list, double requested) noexcept
    {
        return FixedChoiceParameter<double, 0>::findNearestChoice (list, requested);
    }
} // namespace

FloatParameterChoiceBinding::FloatParameterChoiceBinding (const DataTree& targetTree,
                                                          UniqueFunction<void()> changeCallback)
    : values (readHostChoiceList<double> (targetTree, "number")), allowed (values), target (targetTree)
{
    // The default comes first because handleValue falls back on it when the target has no "value".
    handleDefaultValue();
    handleValue();
    handleUnit();

    // Set only after the reads above, which would otherwise call it during construction.
    callback = std::move (changeCallback);
    if (target.isValid())
        target.addListener (this);
}

float FloatParameterChoiceBinding::toNormalised (double x) const noexcept
{
    // One entry would divide by zero below, and an empty list would wrap the unsigned size.
    if (values.size() < 2)
        return 0.0f;

    // With 1, 2 and 5 listed, 2.2 is nearest to 2, index 1 of 0..2, which gives 0.5.
    const auto index = std::find (values.begin(), values.end(), nearestOf (values, x)) - values.begin();
    return static_cast<float> (index) / static_cast<float> (values.size() - 1);
}

double FloatParameterChoiceBinding::toValue (float normalised) const noexcept
{
    if (values.empty())
        return 0.0;

    // Each entry owns an equal share of 0..1, so of three entries 0.5 picks floor (1.5) = 1. An
    // index sent through toNormalised comes back unchanged.
    return values[static_cast<std::size_t> (choiceIndexForNormalised (static_cast<int> (values.size()), normalised))];
}

float FloatParameterChoiceBinding::getValue() const noexcept
{
    return toNormalised (value);
}

float FloatParameterChoiceBinding::getDefaultValue() const noexcept
{
    return toNormalised (defaultValue);
}

juce::String FloatParameterChoiceBinding::getText (float normalised) const
{
    return formatHostValueText (toValue (normalised), unit);
}

float FloatParameterChoiceBinding::getValueForText (const juce::String& text) const
{
    // The text is read in single precision, so "0.1" does not exactly equal a listed 0.1; the
    // nearest-number search absorbs the difference.
    return toNormalised (readHostValueText (text));
}

juce::var FloatParameterChoiceBinding::getTargetValue (float normalised) const
{
    return toValue (normalised);
}

void FloatParameterChoiceBinding::propertyChanged (DataTree& tree, const juce::Identifier& property)
{
    handleNumberTargetChange (
        target, tree, property, [this] { handleDefaultValue(); }, [this] { handleValue(); }, [this] { handleUnit(); });
}

double FloatParameterChoiceBinding::findAllowed (double requested, const juce::Identifier& property) const
{
    const auto nearest = nearestOf (allowed, requested);

    if (nearest != requested)
        warnUnexpectedValue (makePropertyPathGetter (target, property)(), numberText (requested), allowed,
                             maxListedValues, numberText (nearest), numberText);

    return nearest;
}

void FloatParameterChoiceBinding::handleDefaultValue()
{
    // Without a "defaultValue" property the first listed number is the default, also after the
    // property has been removed.
    const auto firstValue = values.empty() ? 0.0 : values.front();
    defaultValue =
        findAllowed (static_cast<double> (target.getProperty (ids::defaultValue, firstValue)), ids::defaultValue);

    // Without "value" the current value follows the default, so it must be read again, which also
    // runs the callback.
    if (! target.hasProperty (ids::value))
        handleValue();
}

void FloatParameterChoiceBinding::handleValue()
{
    value = findAllowed (static_cast<double> (target.getProperty (ids::value, defaultValue.load())), ids::value);

    // Runs after the store, so a callback that asks for getValue gets the new number.
    if (callback)
        callback();
}

void FloatParameterChoiceBinding::handleUnit()
{
    unit = target.getProperty (ids::unit).toString();
}
} // namespace tolvin
