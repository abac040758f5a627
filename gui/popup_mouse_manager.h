#pragma once

#include "gui/synthetic_mouse_forwarder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvin
{
/** What the mouse (or the window under a pop-up) did, as a pop-up's "dismiss"
    hears it; the number is the code, actionName gives the name. */
enum class PopupMouseState
{
    /** A button went down outside every open pop-up, or the anchor's window began to move. */
    mouseDownOutside = 0,
    /** A button came up outside after a press without movement, or the anchor's window stopped moving. */
    mouseUpOutside = 1,
    /** A button came up outside after the mouse moved while pressed. */
    mouseUpOutsideAfterDrag = 2,
    /** The mouse moved outside every pop-up and every region heading for one. */
    mouseMoveOutside = 3,
    /** The mouse lies in a pop-up's towards region. */
    mouseMoveTowards = 4,
    /** The mouse lies on a pop-up below the topmost one; the pop-up just above it hears this. */
    mouseMoveParentPopup = 5,
};

/** The state's name, the "action" passed to Lua ("mouseDownOutside" ...). */
const char* actionName (PopupMouseState state) noexcept;

/** The watcher of the mouse and of the application's focus while pop-ups are
    open. Each open pop-up registers its content window's screen rectangle and
    towards region; the last one registered is topmost. While any is
    registered the manager is JUCE's global mouse listener and ticks every 20
    ms; it tells the pop-ups where the mouse went (each state once per change),
    that the application lost the focus for more than 250 ms, or that one of
    them became topmost, and forwards to their widgets the mouse events that a
    modal pop-up or a drag from elsewhere kept from them.

    The program has one, shared by the living pop-ups through Share. Message
    thread only. */
class PopupMouseManager : public juce::MouseListener, private juce::Timer
{
public:
    /** What the manager tells a pop-up. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The application has not been in the foreground for more than 250 ms. */
        virtual void applicationLostFocus() = 0;
        /** The mouse's state changed for this pop-up. */
        virtual void mouseStateChanged (PopupMouseState state) = 0;
        /** The pop-up above this one went, so this one is topmost now. */
        virtual void becameTopmost() = 0;

    private:
        friend class PopupMouseManager;
        // The state last reported through the manager; empty while unregistered.
        std::optional<PopupMouseState> lastState;
    };

    /** What a tick asks of the system; tests put their own in. */
    struct SystemQueries
    {
        /** A monotonic time in milliseconds. */
        std::function<double()> milliseconds;
        /** Whether the application is in the foreground with the focus. */
        std::function<bool()> isApplicationInForeground;
    };

    /** One share of the program's manager: the first share creates it, the last
        one deletes it. */
    class Share
    {
    public:
        Share();
        ~Share();

        PopupMouseManager& operator*() const noexcept;
        PopupMouseManager* operator->() const noexcept;

        JUCE_DECLARE_NON_COPYABLE (Share)
    };

    /** A manager with nothing registered, forwarding through the receiver (a
        SyntheticMouseForwarder when none is given). */
    explicit PopupMouseManager (std::unique_ptr<SyntheticMouseReceiver> receiver = nullptr);
    ~PopupMouseManager() override;

    /** Registers an open pop-up on top of the others (again on top when it was
        registered already): its content window's rectangle and its towards
        region, both in global screen coordinates. The first registration
        starts the listening. */
    void addPopup (Listener& listener, juce::Rectangle<int> content, juce::Path towards);

    /** Drops the pop-up's entry and the state last reported to it. When it was
        topmost, the pop-up below it (if any) is told it is topmost now; after the
        last one the listening stops. */
    void removeListener (Listener& listener);

    /** The number of registered pop-ups. */
    size_t getNumPopups() const noexcept { return entries.size(); }

    /** Puts in what the ticks ask of the system (the default: the millisecond
        counter and the application's focus). */
    void setSystemQueries (SystemQueries queries);

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseMove (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;

    /** One tick: notes when the application was last in the foreground and,
        once it has been away for more than 250 ms, tells every pop-up; delivers
        a release that the mouse listener missed. */
    void timerCallback() override;

private:
    struct Entry
    {
        Listener* listener;
        juce::Rectangle<int> content;
        juce::Path towards;
    };

    /** Where the mouse is: the state and the pop-up it is meant for, null for all. */
    struct Place
    {
        PopupMouseState state;
        Listener* listener;
    };

    /** A press whose release has not been seen yet. */
    struct PendingPress
    {
        juce::MouseEvent event;
        juce::Point<int> screenPosition;
    };

    std::optional<Place> findPlace (juce::Point<int> position) const;
    bool isInsideAnyContent (juce::Point<int> position) const;
    bool isRegistered (const Listener* listener) const;

    template <typename Call>
    void callEachFromTop (Call&& call);
    void report (Listener& listener, PopupMouseState state);
    void reportToAll (PopupMouseState state);
    void reportPlace (const Place& place);
    void handleRelease (const juce::MouseEvent& event, juce::Point<int> screenPosition, bool moved);
    void stopListening();

    std::vector<Entry> entries;
    std::optional<PendingPress> pendingPress;
    juce::Component::SafePointer<juce::Component> pressedComponent;
    // The component under the mouse during a drag that entered a pop-up.
    juce::Component::SafePointer<juce::Component> trackedComponent;
    std::unique_ptr<SyntheticMouseReceiver> receiver;
    SystemQueries system;
    // When the application was last seen in the foreground, if since the last report.
    std::optional<double> lastForegroundTime;

    JUCE_DECLARE_NON_COPYABLE (PopupMouseManager)
};
} // namespace tolvin
