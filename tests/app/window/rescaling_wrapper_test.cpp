/*
 * Checks how the wrapper places a GUI it owns and when it asks its owner for a new layout. Moving
 * the GUI or resizing the wrapper is settled inside the wrapper, while a new size or transform of
 * the GUI calls the callback, which the helper struct counts.
 */
#include "app/rescaling_wrapper.h"

#include <gtest/gtest.h>

namespace tolvin
{
namespace
{
    /** A wrapper around a plain GUI, counting the layouts it asks for. */
    struct WrappedGui
    {
        // Declared before the wrapper so that it is destroyed after it, and a late callback would
        // still find it.
        int layoutsAsked = 0;
        juce::Component* gui = nullptr;
        std::unique_ptr<RescalingWrapper> wrapper;

        explicit WrappedGui (juce::Rectangle<int> guiBounds)
        {
            auto made = std::make_unique<juce::Component>();
            made->setBounds (guiBounds);
            // Taken before the move, since the wrapper then owns the GUI. It dangles once the
            // wrapper is reset.
            gui = made.get();
            // The callback keeps the address of this struct, so a WrappedGui must stay where it
            // was constructed.
            wrapper = std::make_unique<RescalingWrapper> (std::move (made), [this] { ++layoutsAsked; });
            wrapper->setSize (guiBounds.getWidth(), guiBounds.getHeight());
        }
    };

    TEST (RescalingWrapper, CentresTheGuiAndKeepsItThere)
    {
        WrappedGui wrapped ({ 13, 17, 200, 100 });
        EXPECT_EQ (wrapped.gui->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));

        wrapped.gui->setTopLeftPosition (40, 25);
        EXPECT_EQ (wrapped.gui->getBounds(), juce::Rectangle<int> (0, 0, 200, 100));
        EXPECT_EQ (wrapped.layoutsAsked, 0);

        wrapped.wrapper->setSize (300, 300);
        // Half of the spare room on each side: (300 - 200) / 2 = 50 across and (300 - 100) / 2 =
        // 100 down.
        EXPECT_EQ (wrapped.gui->getBounds(), juce::Rectangle<int> (50, 100, 200, 100));
        EXPECT_EQ (wrapped.layoutsAsked, 0);
    }

    TEST (RescalingWrapper, AsksForALayoutWhenTheGuiChangesItsSizeOrTransform)
    {
        WrappedGui wrapped ({ 0, 0, 200, 100 });

        wrapped.gui->setSize (250, 100);
        EXPECT_EQ (wrapped.layoutsAsked, 1);
        wrapped.gui->setTransform (juce::AffineTransform::scale (0.5f));
        EXPECT_EQ (wrapped.layoutsAsked, 2);
        // The natural bounds include the transform: 250 x 100 at half scale gives 125 x 50.
        EXPECT_EQ (wrapped.wrapper->getNaturalBounds(), juce::Rectangle<int> (0, 0, 125, 50));
    }

    TEST (RescalingWrapper, DeletesTheGuiWithoutAskingForALayout)
    {
        WrappedGui wrapped ({ 0, 0, 200, 100 });
        // Becomes null when the component is deleted, which the raw pointer in the struct cannot
        // show.
        juce::Component::SafePointer<juce::Component> gui { wrapped.gui };

        wrapped.wrapper.reset();
        EXPECT_EQ (gui, nullptr);
        EXPECT_EQ (wrapped.layoutsAsked, 0);
    }
} // namespace
} // namespace tolvin
