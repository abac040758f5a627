// The popup mouse manager's handling of one mouse move with five nested
// pop-ups open, each opened from a button on the one below and placed to its
// right. "still" moves over the topmost content (nothing to report); "wandering"
// cycles through places that change every pop-up's state (outside, towards the
// topmost, over a parent pop-up), so each move reports. The goal is under 20 µs
// per move.
#include "gui/popup_mouse_manager.h"
#include "gui/popup_towards_region.h"
#include "tests/support/gui/mouse_event.h"

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace
{
using namespace tolvin;

constexpr int popupCount = 5;

struct QuietPopup : PopupMouseManager::Listener
{
    void applicationLostFocus() override {}
    void mouseStateChanged (PopupMouseState) override { benchmark::ClobberMemory(); }
    void becameTopmost() override {}
};

juce::Rectangle<int> contentOf (int level)
{
    return { 100 + level * 220, 100 + level * 20, 200, 300 };
}

void runMoves (benchmark::State& state, const std::vector<juce::Point<int>>& positions)
{
    juce::Component screen;
    screen.setBounds (0, 0, 4000, 4000);
    std::array<QuietPopup, popupCount> popups;
    PopupMouseManager manager;
    for (int level = 0; level < popupCount; ++level)
    {
        // Opened from a 40 by 20 button near the right edge of the content below, the mouse on it.
        const auto below = level == 0 ? juce::Rectangle<int> (20, 20, 60, 20) : contentOf (level - 1);
        const juce::Rectangle<int> anchor { below.getRight() - 50, below.getY() + 40, 40, 20 };
        manager.addPopup (popups[static_cast<size_t> (level)], contentOf (level),
                          makeTowardsRegion (anchor.getCentre(), anchor, contentOf (level)));
    }

    std::vector<juce::MouseEvent> events;
    for (const auto position : positions)
        events.push_back (test::mouseEvent (screen, position.toFloat()));

    size_t next = 0;
    for (auto _ : state)
    {
        manager.mouseMove (events[next]);
        next = (next + 1) % events.size();
    }
    state.SetItemsProcessed (state.iterations());
}

void BM_PopupMouseMoveStill (benchmark::State& state)
{
    const auto topmost = contentOf (popupCount - 1).getCentre();
    runMoves (state, { topmost, topmost + juce::Point<int> (1, 0) });
}

void BM_PopupMouseMoveWandering (benchmark::State& state)
{
    const auto topmostAnchor =
        juce::Point<int> (contentOf (popupCount - 2).getRight() - 30, contentOf (popupCount - 2).getY() + 50);
    runMoves (state,
              { { 3900, 3900 }, topmostAnchor, contentOf (0).getCentre(), { 3900, 3900 }, contentOf (2).getCentre() });
}
} // namespace

BENCHMARK (BM_PopupMouseMoveStill);
BENCHMARK (BM_PopupMouseMoveWandering);
