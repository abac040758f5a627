/*
 * Owns the one label look-and-feel that text fields share and draws their labels from cached
 * glyphs. Each SharedLookAndFeel adds one to a plain count when constructed and takes one off when
 * destroyed; the instance exists while the count is above 0, so get needs a living share.
 */
#include "gui/text_field_look_and_feel.h"

#include <memory>

namespace tolvin
{
namespace
{
    // The look-and-feel shared by the text fields alive and their count; message thread only.
    std::unique_ptr<TextField::LabelLookAndFeel> sharedInstance;
    int numShares = 0;
} // namespace

TextField::LabelLookAndFeel::LabelLookAndFeel() : cache (GlyphArrangementCache::getInstance()) {}

TextField::LabelLookAndFeel::~LabelLookAndFeel()
{
    // Balances the getInstance call of the constructor.
    GlyphArrangementCache::release();
}

void TextField::LabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    // The open editor shows the text itself.
    if (label.isBeingEdited())
        return;

    const auto width = static_cast<float> (label.getWidth());
    auto& text = cache.getArrangement (label.getText(), label.getFont(), width);
    // Placed at every draw, since a label of another height or a hit test may have moved the
    // shared glyphs.
    text.justifyGlyphs (0, text.getNumGlyphs(), 0.0f, 0.0f, width, static_cast<float> (label.getHeight()),
                        label.getJustificationType());
    g.setColour (label.findColour (juce::Label::textColourId));
    text.draw (g, {});
}

TextField::SharedLookAndFeel::SharedLookAndFeel()
{
    if (sharedInstance == nullptr)
        sharedInstance = std::make_unique<LabelLookAndFeel>();
    ++numShares;
}

TextField::SharedLookAndFeel::~SharedLookAndFeel()
{
    if (--numShares == 0)
        sharedInstance.reset();
}

TextField::LabelLookAndFeel& TextField::SharedLookAndFeel::get() const noexcept
{
    return *sharedInstance;
}

bool TextField::SharedLookAndFeel::isLastShare() const noexcept
{
    return numShares == 1;
}
} // namespace tolvin
