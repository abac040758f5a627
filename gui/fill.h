#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <variant>

namespace tolvin
{
/** A gradient fill as a script gave it: the gradient runs from the first
    colour at (0, 0) to the second at (1, 1) and is placed between start and
    end by the painter. */
struct GradientFill
{
    juce::ColourGradient gradient;
    juce::Point<float> start, end;

    juce::Colour getFirstColour() const { return gradient.getColour (0); }
    juce::Colour getSecondColour() const { return gradient.getColour (1); }
    bool isRadial() const noexcept { return gradient.isRadial; }

    /** Builds the record from the two stops' colours and points. */
    static GradientFill create (juce::Colour first, juce::Point<float> startPoint, juce::Colour second,
                                juce::Point<float> endPoint, bool radial);
};

/** What a shape is filled with: a colour or a gradient (held on the heap and
    copied with the fill). The default fill is transparent black. */
class Fill
{
public:
    Fill() noexcept;
    Fill (juce::Colour colour) noexcept; // NOLINT: a colour is a fill
    explicit Fill (GradientFill gradient);

    Fill (const Fill& other);
    Fill (Fill&& other) noexcept = default;
    Fill& operator= (const Fill& other);
    Fill& operator= (Fill&& other) noexcept = default;
    ~Fill();

    bool isGradient() const noexcept { return std::holds_alternative<std::unique_ptr<GradientFill>> (value); }
    /** The colour; transparent black for a gradient. */
    juce::Colour getColour() const noexcept;
    /** The gradient, or null for a colour. */
    const GradientFill* getGradient() const noexcept;

    /** Same kind and same colour, or for gradients the same points, stop colours and radial flag. */
    bool operator== (const Fill& other) const;
    bool operator!= (const Fill& other) const { return ! operator== (other); }

private:
    std::variant<juce::Colour, std::unique_ptr<GradientFill>> value;
};
} // namespace tolvin
