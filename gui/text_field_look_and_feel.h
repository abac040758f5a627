#pragma once

#include "gui/glyph_arrangement_cache.h"
#include "gui/text_field.h"

namespace tolvin
{
/** Draws a text field's label: its background colour over the whole label and,
    unless the label is editing, its text justified inside the label in its text
    colour, shortened with an ellipsis to the label's width. The border is not
    used, no outline is drawn and a disabled label keeps its colours. The text is
    laid out once per text and font by the glyph arrangement cache, which this
    look-and-feel holds from its construction to its destruction. */
class TextField::LabelLookAndFeel final : public juce::LookAndFeel_V3
{
public:
    LabelLookAndFeel();
    ~LabelLookAndFeel() override;

    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The cache this look-and-feel holds. */
    GlyphArrangementCache& getGlyphCache() const noexcept { return cache; }

private:
    GlyphArrangementCache& cache;

    JUCE_DECLARE_NON_COPYABLE (LabelLookAndFeel)
};
} // namespace tolvin
