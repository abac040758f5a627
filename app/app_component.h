#pragma once

#include "app/blocking_component.h"
#include "app/rescaling_wrapper.h"
#include "app/window_tracking.h"
#include "foundation/unique_function.h"
#include "project/project.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <variant>

namespace tolvin
{
/** The main window's content: the project's GUI inside a rescaling wrapper, or
    the blocking overlay when the project built none (or one of no width or
    height). It takes the content's natural size, scaled down uniformly so that
    it fits into the user area of the display it is on, and scales the GUI with
    it; when that display is narrower than the GUI, the script's
    app.windowSizeRestricted (width, height) is called with the size the
    window took (a GUI that is only too tall is scaled without a call). It fits itself to the
    display until the first layout after the window came to a display; later
    only a change of the GUI's own size lays it out again.

    Base is the component class it derives from. Message thread only. Not
    copyable. */
template <typename Base>
class AppComponent : public Base
{
public:
    /** Named after the program; asks the project for its GUI (once) and lays
        itself out. The project must outlive the component. */
    AppComponent (const juce::String& name, Project& project);
    /** The content (with the GUI) goes first. */
    ~AppComponent() override;

    /** Takes the desired size at the current position; when that is the size
        it has, lays the content out again and tells the parent, so that a
        window fitting its content follows. */
    void updateLayout();

    /** The natural size of the content, scaled down to the user area of the
        display that holds the component when its window is on the desktop. */
    juce::Rectangle<int> getDesiredBounds() const;

    /** Whether the blocking overlay is shown in place of a GUI. */
    bool isShowingOverlay() const noexcept { return std::holds_alternative<NoGuiBlockingComponent> (content); }

    void resized() override;

private:
    /** Fits the layout to the display once the window has come to one (or
        moved to another): at once and again after pending messages ran; from
        then on it only keeps note of the display. */
    class LayoutTrigger : public juce::AsyncUpdater
    {
    public:
        LayoutTrigger (AppComponent& owner, UniqueFunction<void()> onAreaChanged);

    private:
        void handleAsyncUpdate() override;
        void checkArea();

        AppComponent& owner;
        UniqueFunction<void()> onAreaChanged;
        // The user area of the display last seen; empty without one.
        juce::Rectangle<int> lastArea;
        // Last, so that its callbacks find everything above.
        WindowTracking tracking;

        JUCE_DECLARE_NON_COPYABLE (LayoutTrigger)
    };

    /** Tells the script, after the layout, that the window had to be made
        narrower than the GUI for the display's width. */
    class NotifyProjectIfWindowSizeRestricted : public juce::AsyncUpdater
    {
    public:
        explicit NotifyProjectIfWindowSizeRestricted (AppComponent& owner) : owner (owner) {}

    private:
        void handleAsyncUpdate() override;

        AppComponent& owner;

        JUCE_DECLARE_NON_COPYABLE (NotifyProjectIfWindowSizeRestricted)
    };

    /** The content's size before any scaling: the overlay's fixed one or the GUI's. */
    juce::Rectangle<int> getNaturalBounds() const;
    /** Puts the overlay in place of a GUI that still has no width or height. */
    void replaceEmptyGui();

    juce::String name;
    Project& project;
    LayoutTrigger layoutTrigger;
    NotifyProjectIfWindowSizeRestricted windowSizeNotifier;
    std::variant<NoGuiBlockingComponent, RescalingWrapper> content;

    JUCE_DECLARE_NON_COPYABLE (AppComponent)
};

/** The application component over a plain component, as the main window uses it. */
class BasicAppComponent : public AppComponent<juce::Component>
{
public:
    using AppComponent::AppComponent;
};
} // namespace tolvin
