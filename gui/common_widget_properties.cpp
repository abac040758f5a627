#include "gui/common_widget_properties.h"

namespace tolvin
{
const juce::MouseCursor& commonWidgetDefaults::mouseCursor()
{
    // Built on first use, never during static initialisation.
    static const juce::MouseCursor normalArrow { juce::MouseCursor::NormalCursor };
    return normalArrow;
}
} // namespace tolvin
