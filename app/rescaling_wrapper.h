#pragma once

#include "foundation/unique_function.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tolvin
{
/** Holds the project's GUI centred inside itself, so that its owner can scale
    the wrapper as a whole; tells the owner when the GUI changes its own size.
    Message thread only. Not copyable. */
class RescalingWrapper : public juce::Component, private juce::ComponentListener
{
public:
    /** Takes the GUI over as a visible child; onGuiResized runs whenever the
        GUI's size (or transform) changes. */
    RescalingWrapper (std::unique_ptr<juce::Component> gui, UniqueFunction<void()> onGuiResized);
    /** Drops the callback, then deletes the GUI. */
    ~RescalingWrapper() override;

    /** The GUI's size as drawn in the wrapper: its bounds through its own transform. */
    juce::Rectangle<int> getNaturalBounds() const;

    void resized() override;

private:
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void centreGui();

    std::unique_ptr<juce::Component> gui;
    UniqueFunction<void()> onGuiResized;

    JUCE_DECLARE_NON_COPYABLE (RescalingWrapper)
};
} // namespace tolvin
