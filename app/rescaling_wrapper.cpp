#include "app/rescaling_wrapper.h"

namespace tolvin
{
RescalingWrapper::RescalingWrapper (std::unique_ptr<juce::Component> guiToWrap, UniqueFunction<void()> guiResized)
    : gui (std::move (guiToWrap)), onGuiResized (std::move (guiResized))
{
    addAndMakeVisible (*gui);
    gui->addComponentListener (this);
}

RescalingWrapper::~RescalingWrapper()
{
    onGuiResized = nullptr;
    gui->removeComponentListener (this);
    gui.reset();
}

juce::Rectangle<int> RescalingWrapper::getNaturalBounds() const
{
    return gui->getBoundsInParent().withZeroOrigin();
}

void RescalingWrapper::resized()
{
    centreGui();
}

void RescalingWrapper::centreGui()
{
    gui->setCentrePosition (getWidth() / 2, getHeight() / 2);
}

void RescalingWrapper::componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized)
{
    // A GUI that moved itself goes back to the middle; one whose size or
    // transform changed makes the owner lay everything out again.
    if (wasMoved && ! wasResized)
        centreGui();
    else if (onGuiResized)
        onGuiResized();
}
} // namespace tolvin
