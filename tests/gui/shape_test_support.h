#pragma once

#include "foundation/data_tree.h"
#include "foundation/identifiers.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <initializer_list>
#include <memory>

namespace tolvin::test
{
using ShapeProperties = std::initializer_list<juce::NamedValueSet::NamedValue>;

/** A node of the type named "shape" with the properties. */
inline DataTree shapeNode (const juce::Identifier& type, ShapeProperties properties)
{
    DataTree node (type, { { ids::objectName, "shape" } });
    for (const auto& property : properties)
        node.setProperty (property.name, property.value, nullptr);
    return node;
}

/** A shape of class Shape on a new node of type with the properties. */
template <typename Shape>
std::unique_ptr<Shape> makeShape (const juce::Identifier& type, ShapeProperties properties)
{
    return std::make_unique<Shape> (shapeNode (type, properties));
}

/** The component painted alone on a transparent image of its size. */
inline juce::Image renderComponent (juce::Component& component)
{
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Whether the pixel's channels lie within tolerance of the colour's (alpha unpremultiplied). */
inline ::testing::AssertionResult pixelIsNear (const juce::Image& image, int x, int y, juce::Colour expected,
                                               int tolerance = 6)
{
    const auto actual = image.getPixelAt (x, y);
    const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) <= tolerance; };
    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                         << ", expected " << expected.toDisplayString (true);
}

/** Whether the rectangles agree to a hundredth of a pixel. */
inline ::testing::AssertionResult boundsAreNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected)
{
    const auto near = [] (float a, float b) { return std::abs (a - b) < 0.01f; };
    if (near (actual.getX(), expected.getX()) && near (actual.getY(), expected.getY())
        && near (actual.getWidth(), expected.getWidth()) && near (actual.getHeight(), expected.getHeight()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "bounds " << actual.toString() << ", expected " << expected.toString();
}
} // namespace tolvin::test
