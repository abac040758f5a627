/*
 * Sizes a component to its content's natural size, shrunk to the display's user area, and draws
 * the GUI scaled to match. The constructor picks the overlay or the wrapped GUI as content, then
 * updateLayout works out the wanted size and setSize leads to resized, which scales and centres
 * the GUI. LayoutTrigger repeats this when the window reaches a display, and windowSizeNotifier
 * tells the script afterwards if the width fell short. Both go through the message queue, so their
 * handlers run after the layout that triggered them.
 */
#include "app/app_component.h"

#include "foundation/logging.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvin
{
namespace
{
    constexpr const char* windowSizeRestrictedChunkName = "app.windowSizeRestricted";

    /** The user area of the display that holds the component, when its window is
        on the desktop and the component has an area on the screen. */
    std::optional<juce::Rectangle<int>> findUserArea (const juce::Component& component)
    {
        if (! component.getTopLevelComponent()->isOnDesktop())
            return std::nullopt;
        const auto area = component.getScreenBounds();
        if (area.isEmpty())
            return std::nullopt;
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (area))
            return display->userArea;
        return std::nullopt;
    }

    /** The uniform factor, 0 to 1, that fits the natural size into the available
        one; 1 for a natural size of no width or height, which the overlay
        replaces before it is drawn. */
    double fittingScale (juce::Rectangle<int> natural, int availableWidth, int availableHeight)
    {
        if (natural.isEmpty())
            return 1.0;
        // The smaller ratio decides, so both sides fit: 1600 x 1000 in 1280 x 900 gives 0.9 for
        // the height and 0.8 for the width, hence 0.8. The clamp stops a larger area from
        // enlarging the GUI.
        const double scale = std::min (static_cast<double> (availableHeight) / natural.getHeight(),
                                       static_cast<double> (availableWidth) / natural.getWidth());
        return std::clamp (scale, 0.0, 1.0);
    }

    int scaled (int length, double scale)
    {
        // Rounds to the nearest pixel, so 333 at 0.8 (266.4) becomes 266. Width and height round
        // separately, which can shift the aspect ratio slightly.
        return static_cast<int> (std::lround (length * scale));
    }
} // namespace

// The content starts as the overlay and is replaced only by a GUI with a width and a height, so
// the later steps find one of the two in place.
template <typename Base>
AppComponent<Base>::AppComponent (const juce::String& programName, Project& projectToShow)
    : name (programName), project (projectToShow), layoutTrigger (*this,
                                                                  [this]
                                                                  {
                                                                      // Lays out at once, then queues handleAsyncUpdate,
                                                                      // which drops this callback. Several area changes
                                                                      // before that message arrives each lay out, but
                                                                      // share one queued update.
                                                                      updateLayout();
                                                                      layoutTrigger.triggerAsyncUpdate();
                                                                  }),
      windowSizeNotifier (*this), content (std::in_place_type<NoGuiBlockingComponent>, programName)
{
    this->setName (name);
    if (auto gui = project.buildGui())
    {
        const auto bounds = gui->getBoundsInParent();
        if (bounds.isEmpty())
            logWarning (LoggerId::general, fmt::format ("App: the project's GUI is {} x {}; showing the overlay",
                                                        bounds.getWidth(), bounds.getHeight()));
        else
            content.template emplace<RescalingWrapper> (std::move (gui), [this] { updateLayout(); });
    }
    // Adds the child only after the choice above, because emplace destroys the previous
    // alternative along with its place in the component tree.
    std::visit ([this] (juce::Component& shown) { this->addAndMakeVisible (shown); }, content);
    // The component has no window on the desktop yet, so this first layout takes the natural size
    // unscaled.
    updateLayout();
}

template <typename Base>
AppComponent<Base>::~AppComponent() = default;

template <typename Base>
juce::Rectangle<int> AppComponent<Base>::getNaturalBounds() const
{
    if (const auto* wrapper = std::get_if<RescalingWrapper> (&content))
        return wrapper->getNaturalBounds();
    return { BlockingComponent::naturalWidth, BlockingComponent::naturalHeight };
}

template <typename Base>
juce::Rectangle<int> AppComponent<Base>::getDesiredBounds() const
{
    const auto natural = getNaturalBounds();
    if (const auto area = findUserArea (*this))
    {
        const double scale = fittingScale (natural, area->getWidth(), area->getHeight());
        return { scaled (natural.getWidth(), scale), scaled (natural.getHeight(), scale) };
    }
    return natural;
}

template <typename Base>
void AppComponent<Base>::updateLayout()
{
    if (const auto* wrapper = std::get_if<RescalingWrapper> (&content);
        wrapper && wrapper->getNaturalBounds().isEmpty())
    {
        // The GUI shrank in a call of its own, which has to return before the GUI goes.
        juce::MessageManager::callAsync (
            [owner = juce::Component::SafePointer<AppComponent> (this)]
            {
                // The pointer turns null if the component is deleted before the message arrives.
                if (owner != nullptr)
                    owner->replaceEmptyGui();
            });
        return;
    }

    const auto desired = getDesiredBounds();
    // JUCE calls resized and informs the parent only when the size really changes. With an
    // unchanged size both are done by hand here, or a GUI whose own size changed would keep its
    // old scale.
    if (desired.getWidth() == this->getWidth() && desired.getHeight() == this->getHeight())
    {
        resized();
        if (auto* parent = this->getParentComponent())
            parent->childBoundsChanged (this);
    }
    else
    {
        this->setSize (desired.getWidth(), desired.getHeight());
    }
}

template <typename Base>
void AppComponent<Base>::resized()
{
    if (auto* overlay = std::get_if<NoGuiBlockingComponent> (&content))
    {
        overlay->setBounds (this->getLocalBounds());
        return;
    }

    auto& wrapper = std::get<RescalingWrapper> (content);
    const auto natural = wrapper.getNaturalBounds();
    // Uses the size the component actually has, not the desired one, so the GUI also follows a
    // size set from outside.
    const double scale = fittingScale (natural, this->getWidth(), this->getHeight());
    // The transform and the size come before the centring, since setCentrePosition reads both and
    // undoes the transform. At 1280 x 800 and scale 0.8, the centre (640, 400) becomes (800, 500),
    // the middle of an unscaled 1600 x 1000 wrapper.
    wrapper.setTransform (juce::AffineTransform::scale (static_cast<float> (scale)));
    wrapper.setSize (natural.getWidth(), natural.getHeight());
    wrapper.setCentrePosition (this->getWidth() / 2, this->getHeight() / 2);
    windowSizeNotifier.triggerAsyncUpdate();
}

template <typename Base>
void AppComponent<Base>::replaceEmptyGui()
{
    // Checked again because the GUI may have regained a size since the call was queued, or an
    // earlier queued call may have replaced it already.
    const auto* wrapper = std::get_if<RescalingWrapper> (&content);
    if (wrapper == nullptr || ! wrapper->getNaturalBounds().isEmpty())
        return;

    logWarning (LoggerId::general, "App: the project's GUI has shrunk to no width or height; showing the overlay");
    content.template emplace<NoGuiBlockingComponent> (name);
    this->addAndMakeVisible (std::get<NoGuiBlockingComponent> (content));
    updateLayout();
}

template <typename Base>
AppComponent<Base>::LayoutTrigger::LayoutTrigger (AppComponent& ownerToLayOut, UniqueFunction<void()> areaChanged)
    : owner (ownerToLayOut), onAreaChanged (std::move (areaChanged)),
      tracking (
          ownerToLayOut, [this] { checkArea(); }, [this] { checkArea(); })
{
}

template <typename Base>
void AppComponent<Base>::LayoutTrigger::checkArea()
{
    // No display counts as an empty area, equal to the initial lastArea, so nothing fires until
    // the window has a display.
    const auto area = findUserArea (owner).value_or (juce::Rectangle<int> {});
    if (area == lastArea)
        return;
    // Stored before the callback, so that a check arriving during the layout finds the area
    // unchanged and returns.
    lastArea = area;
    if (onAreaChanged)
        onAreaChanged();
}

template <typename Base>
void AppComponent<Base>::LayoutTrigger::handleAsyncUpdate()
{
    // From here on a move to another display keeps the size.
    onAreaChanged = nullptr;
    owner.updateLayout();
}

template <typename Base>
void AppComponent<Base>::NotifyProjectIfWindowSizeRestricted::handleAsyncUpdate()
{
    // The script hears of a display too narrow for the GUI, for which it may
    // lay itself out anew. A GUI that is only too tall is scaled down and
    // nothing more, though the window is then narrower than the GUI too.
    const int naturalWidth = owner.getNaturalBounds().getWidth();
    const auto area = findUserArea (owner);
    // A 1600 x 1000 GUI on a 1280 x 900 area gets width 1280 and the script is called. On a 1600 x
    // 800 area it also shrinks to 1280 wide, but the area is wide enough, so no call follows.
    if (owner.getWidth() >= naturalWidth || ! area || area->getWidth() >= naturalWidth)
        return;
    // A script without the handler gets an empty function called instead. The global app itself
    // must still exist, or the indexing raises a Lua error.
    const auto code =
        fmt::format ("(app.windowSizeRestricted or function() end)({}, {})", owner.getWidth(), owner.getHeight());
    LuaRuntime::runLuaSnippet (owner.project.getRuntime().getState(), windowSizeRestrictedChunkName, code.c_str());
}

// The member templates are defined in this source file, so another Base needs its own
// instantiation here to link.
template class AppComponent<juce::Component>;
} // namespace tolvin
