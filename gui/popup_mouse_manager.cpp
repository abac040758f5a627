/*
 * Turns global mouse events and a regular tick into the states that pop-ups hear. Entries run from
 * bottom to top in order of registration; findPlace searches them from the top and names one
 * listener or all, and report drops a state that the listener heard last. A listener may close
 * pop-ups while it is being told, so calls to several go over a copied list. A press is remembered
 * until its release comes as an event or the tick notices it, and both ways end in handleRelease.
 */
#include "gui/popup_mouse_manager.h"

#include "gui/application_focus.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    constexpr int tickMilliseconds = 20;
    // How long the application may be away before the pop-ups hear of it.
    constexpr double focusGraceMilliseconds = 250.0;
    // Tolerance of the towards region's containment test, in pixels.
    constexpr float towardsTolerance = 1.0f;

    // Not null as long as shareCount is above zero, so a living Share can use it without a test.
    PopupMouseManager* sharedManager = nullptr;
    int shareCount = 0;

    PopupMouseManager::SystemQueries defaultSystemQueries()
    {
        return { [] { return juce::Time::getMillisecondCounterHiRes(); }, isApplicationInForeground };
    }
} // namespace

const char* actionName (PopupMouseState state) noexcept
{
    switch (state)
    {
        case PopupMouseState::mouseDownOutside: return "mouseDownOutside";
        case PopupMouseState::mouseUpOutside: return "mouseUpOutside";
        case PopupMouseState::mouseUpOutsideAfterDrag: return "mouseUpOutsideAfterDrag";
        case PopupMouseState::mouseMoveOutside: return "mouseMoveOutside";
        case PopupMouseState::mouseMoveTowards: return "mouseMoveTowards";
        case PopupMouseState::mouseMoveParentPopup: return "mouseMoveParentPopup";
    }
    // Reached only with a value that is not one of the enum's names.
    return "";
}

PopupMouseManager::Share::Share()
{
    if (shareCount++ == 0)
        sharedManager = new PopupMouseManager();
}

PopupMouseManager::Share::~Share()
{
    if (--shareCount == 0)
    {
        delete sharedManager;
        sharedManager = nullptr;
    }
}

PopupMouseManager& PopupMouseManager::Share::operator*() const noexcept
{
    return *sharedManager;
}

PopupMouseManager* PopupMouseManager::Share::operator->() const noexcept
{
    return sharedManager;
}

PopupMouseManager::PopupMouseManager (std::unique_ptr<SyntheticMouseReceiver> receiverToUse)
    : receiver (receiverToUse != nullptr ? std::move (receiverToUse) : std::make_unique<SyntheticMouseForwarder>()),
      system (defaultSystemQueries())
{
}

PopupMouseManager::~PopupMouseManager()
{
    stopListening();
}

void PopupMouseManager::setSystemQueries (SystemQueries queries)
{
    system = std::move (queries);
}

void PopupMouseManager::addPopup (Listener& listener, juce::Rectangle<int> content, juce::Path towards)
{
    // Erasing before adding keeps one entry per listener and moves a repeated registration to the
    // top. If it was the only entry, the listening is started again, which restarts the timer and
    // leaves a single mouse listener.
    std::erase_if (entries, [&] (const Entry& entry) { return entry.listener == &listener; });
    if (entries.empty())
    {
        startTimer (tickMilliseconds);
        juce::Desktop::getInstance().addGlobalMouseListener (this);
    }
    entries.push_back ({ &listener, content, std::move (towards) });
}

void PopupMouseManager::removeListener (Listener& listener)
{
    // Cleared even without an entry, so that after reopening the first state is reported although
    // it may equal the last one before closing.
    listener.lastState.reset();
    const auto entry =
        std::find_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.listener == &listener; });
    if (entry == entries.end())
        return;

    // Worked out before the erase makes the iterator invalid. With A, B and C from bottom to top,
    // removing B tells nobody, while removing C tells B. The call comes last, when the entries are
    // already up to date.
    const bool wasTopmost = std::next (entry) == entries.end();
    entries.erase (entry);
    if (entries.empty())
        stopListening();
    else if (wasTopmost)
        entries.back().listener->becameTopmost();
}

void PopupMouseManager::stopListening()
{
    stopTimer();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
}

bool PopupMouseManager::isRegistered (const Listener* listener) const
{
    return std::any_of (entries.begin(), entries.end(),
                        [&] (const Entry& entry) { return entry.listener == listener; });
}

bool PopupMouseManager::isInsideAnyContent (juce::Point<int> position) const
{
    // These are the rectangles given at registration, not the windows' present bounds. The right
    // and bottom edges lie outside: x 100 with width 50 holds 149 but not 150.
    return std::any_of (entries.begin(), entries.end(),
                        [&] (const Entry& entry) { return entry.content.contains (position); });
}

std::optional<PopupMouseManager::Place> PopupMouseManager::findPlace (juce::Point<int> position) const
{
    for (auto i = entries.size(); i-- > 0;)
    {
        const auto& entry = entries[i];
        // Tested before the same entry's content, so a point in both counts as heading for the
        // pop-up. A higher pop-up is settled before a lower one is looked at.
        if (entry.towards.contains (position.toFloat(), towardsTolerance))
            return Place { PopupMouseState::mouseMoveTowards, entry.listener };
        if (entry.content.contains (position))
        {
            // On the topmost pop-up there is nothing to report.
            if (i + 1 == entries.size())
                return std::nullopt;
            // With A, B and C from bottom to top, a mouse on A is reported to B, not to C.
            return Place { PopupMouseState::mouseMoveParentPopup, entries[i + 1].listener };
        }
    }
    return Place { PopupMouseState::mouseMoveOutside, nullptr };
}

void PopupMouseManager::report (Listener& listener, PopupMouseState state)
{
    if (listener.lastState == state)
        return;
    // Stored before the call, because the listener may close in it and have its state cleared;
    // storing afterwards would bring the old state back or touch a deleted listener.
    listener.lastState = state;
    listener.mouseStateChanged (state);
}

template <typename Call>
void PopupMouseManager::callEachFromTop (Call&& call)
{
    // A pop-up told may close, and with it others: each is called for as long as it is registered.
    std::vector<Listener*> listeners;
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        listeners.push_back (entry->listener);

    // The check compares pointers only, so a listener that left the entries during an earlier call
    // is not touched.
    for (auto* listener : listeners)
        if (isRegistered (listener))
            call (*listener);
}

void PopupMouseManager::reportToAll (PopupMouseState state)
{
    callEachFromTop ([this, state] (Listener& listener) { report (listener, state); });
}

void PopupMouseManager::reportPlace (const Place& place)
{
    if (place.listener != nullptr)
        report (*place.listener, place.state);
    else
        reportToAll (place.state);
}

void PopupMouseManager::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.getScreenPosition();
    // Built in place because a MouseEvent cannot be assigned. It is kept for the tick, which needs
    // it if no mouseUp follows.
    pendingPress.emplace (PendingPress { event, position });
    pressedComponent = event.eventComponent;

    if (! entries.empty() && ! isInsideAnyContent (position))
        reportToAll (PopupMouseState::mouseDownOutside);
}

void PopupMouseManager::mouseUp (const juce::MouseEvent& event)
{
    // Forgotten first, so that the next tick does not deliver this release a second time.
    pendingPress.reset();
    pressedComponent = nullptr;
    handleRelease (event, event.getScreenPosition(), event.mouseWasDraggedSinceMouseDown());
}

void PopupMouseManager::handleRelease (const juce::MouseEvent& event, juce::Point<int> position, bool moved)
{
    if (! entries.empty() && ! isInsideAnyContent (position))
        reportToAll (moved ? PopupMouseState::mouseUpOutsideAfterDrag : PopupMouseState::mouseUpOutside);

    // JUCE sends a drag's release to the component that was pressed, so the one entered during the
    // drag gets its own here. The weak pointer is null if the reports above deleted it.
    if (auto* tracked = trackedComponent.getComponent())
    {
        trackedComponent = nullptr;
        receiver->mouseUp (event, position, *tracked);
    }
}

void PopupMouseManager::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getScreenPosition();
    const auto place = findPlace (position);
    // The last state stays as it was: a mouse going outside, onto the topmost pop-up and outside
    // again reports mouseMoveOutside once.
    if (! place)
        return;

    const auto popupsBefore = entries.size();
    reportPlace (*place);

    // The window under a pop-up that just closed was kept from hearing the mouse come in.
    if (entries.size() != popupsBefore && event.eventComponent != nullptr)
        receiver->mouseEnter (event, position, *event.eventComponent);
}

void PopupMouseManager::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.getScreenPosition();
    // During a drag the event's component remains the pressed one, so the component really under
    // the mouse has to be looked up.
    auto* under = juce::Desktop::getInstance().findComponentAt (position);

    // Also true when both are null, with the mouse over no component and none tracked.
    if (under == trackedComponent.getComponent())
    {
        if (const auto place = findPlace (position))
            reportPlace (*place);
        return;
    }

    if (auto* left = trackedComponent.getComponent())
    {
        trackedComponent = nullptr;
        receiver->mouseExit (event, position, *left);
    }

    const auto place = findPlace (position);
    const bool headingThere = place && place->state == PopupMouseState::mouseMoveTowards;
    // Only components within a pop-up's content are tracked. One under a towards region is left
    // out, as the mouse is just passing over it.
    if (under != nullptr && isInsideAnyContent (position) && ! headingThere)
    {
        trackedComponent = under;
        receiver->mouseEnter (event, position, *under);
    }
}

void PopupMouseManager::timerCallback()
{
    const auto now = system.milliseconds();
    if (system.isApplicationInForeground())
    {
        // Last seen at 1000 ms, an absence is still tolerated at 1250 and reported by a tick at
        // 1260.
        lastForegroundTime = now;
    }
    else if (lastForegroundTime && now - *lastForegroundTime > focusGraceMilliseconds)
    {
        // Emptied so that one absence is reported once; the next report needs the application to
        // be seen in the foreground again.
        lastForegroundTime.reset();
        callEachFromTop ([] (Listener& listener) { listener.applicationLostFocus(); });
    }

    // The button is no longer held, yet no mouseUp has cleared the press.
    if (pendingPress && ! pendingPress->event.source.isDragging())
    {
        auto press = std::move (*pendingPress);
        pendingPress.reset();
        // The stored event refers to the pressed component, so the release is dropped if that
        // component is gone. Both members are cleared before handleRelease, whose listeners may
        // change the pop-ups.
        const bool componentExists = pressedComponent != nullptr;
        pressedComponent = nullptr;
        if (componentExists)
            handleRelease (press.event, press.screenPosition, press.event.mouseWasDraggedSinceMouseDown());
    }
}
} // namespace tolvin
