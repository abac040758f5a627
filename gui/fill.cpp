/*
 * Gives fills value semantics although a gradient sits behind a unique_ptr: copies clone the
 * gradient, and comparison looks at its contents and not at the pointer. The two getters hide the
 * variant, each giving a neutral answer for the other kind, and the copy and the comparison are
 * built on them.
 */
#include "gui/fill.h"

#include "gui/colour_values.h"

namespace tolvin
{
GradientFill GradientFill::create (juce::Colour first, juce::Point<float> startPoint, juce::Colour second,
                                   juce::Point<float> endPoint, bool radial)
{
    return { juce::ColourGradient (first, 0.0f, 0.0f, second, 1.0f, 1.0f, radial), startPoint, endPoint };
}

Fill::Fill() noexcept : value (juce::Colour (defaultColourArgb)) {}

Fill::Fill (juce::Colour colour) noexcept : value (colour) {}

Fill::Fill (GradientFill gradient) : value (std::make_unique<GradientFill> (std::move (gradient))) {}

Fill::Fill (const Fill& other) : value (other.getColour())
{
    if (const auto* gradient = other.getGradient())
        value = std::make_unique<GradientFill> (*gradient);
}

Fill& Fill::operator= (const Fill& other)
{
    // The copy is made in full before it is moved in, so a failed allocation leaves this fill as
    // it was.
    if (this != &other)
        *this = Fill (other);

    return *this;
}

Fill::~Fill() = default;

juce::Colour Fill::getColour() const noexcept
{
    if (const auto* colour = std::get_if<juce::Colour> (&value))
        return *colour;

    return juce::Colour (defaultColourArgb);
}

const GradientFill* Fill::getGradient() const noexcept
{
    if (const auto* gradient = std::get_if<std::unique_ptr<GradientFill>> (&value))
        return gradient->get();

    return nullptr;
}

bool Fill::operator== (const Fill& other) const
{
    const auto* a = getGradient();
    const auto* b = other.getGradient();

    // With at least one colour, the pointers are equal only if both are null, so a colour never
    // equals a gradient.
    if (a == nullptr || b == nullptr)
        return a == b && getColour() == other.getColour();

    return a->start == b->start && a->end == b->end && a->getFirstColour() == b->getFirstColour()
           && a->getSecondColour() == b->getSecondColour() && a->isRadial() == b->isRadial();
}
} // namespace tolvin
