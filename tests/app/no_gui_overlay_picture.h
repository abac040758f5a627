#pragma once

#include "app/blocking_component.h"
#include "tests/support/dejavu_sans.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tolvin::test
{
/** The overlay of a project named "Tolvin Vesk" that built no GUI, at the
    overlay's natural size, its texts in DejaVu Sans (the default typeface only
    while it is drawn), so that no machine's fonts show. Message thread. */
inline juce::Image drawNoGuiOverlay()
{
    auto& defaultLook = juce::LookAndFeel::getDefaultLookAndFeel();
    defaultLook.setDefaultSansSerifTypeface (loadDejaVuSans());
    NoGuiBlockingComponent overlay ("Tolvin Vesk", [] (const juce::URL&) {});
    overlay.setSize (BlockingComponent::naturalWidth, BlockingComponent::naturalHeight);
    auto picture = overlay.createComponentSnapshot (overlay.getLocalBounds());
    defaultLook.setDefaultSansSerifTypeface (nullptr);
    return picture;
}
} // namespace tolvin::test
