// A ScrollFrame over a Frame of 2,000 child Frames, scrolled by its scroll bar
// from top to bottom and back (the position mirrored into its node on every
// step) and drawn after each step, against a juce::Viewport over a component
// of 2,000 plain components scrolled and drawn the same way. Times ours and theirs in alternating batches and
// reports per pass "ours" and "theirs" (seconds, shown scaled) and "ratio"
// (ours / theirs; at or below 1.2 is the goal).
#include "bench/batch_comparison.h"
#include "foundation/identifiers.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "gui/scroll_frame.h"
#include "tests/support/scripting/unconnected_callback_connector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace tolvin;

constexpr int numChildren = 2000;
constexpr int rowHeight = 20;
constexpr int width = 300;
constexpr int height = 400;
constexpr int listHeight = numChildren * rowHeight;
constexpr int steps = 200;

// A scroll frame whose content lists the children one below the other.
DataTree makeScrollFrame()
{
    DataTree list (ids::Frame, { { ids::objectName, "list" }, { ids::width, width }, { ids::height, listHeight } });
    for (int i = 0; i < numChildren; ++i)
        list.addChild (DataTree (ids::Frame, { { ids::objectName, "row" + juce::String (i) },
                                               { ids::y, i * rowHeight },
                                               { ids::width, width },
                                               { ids::height, rowHeight } }),
                       -1, nullptr);

    return DataTree (ids::ScrollFrame,
                     { { ids::objectName, "scroll" }, { ids::width, width }, { ids::height, height } }, { list });
}

// Down the whole range in steps, then back up, drawing the view after each step.
void scrollThrough (juce::Viewport& view, juce::Graphics& g)
{
    const auto stepSize = (listHeight - height) / steps;
    const auto step = [&] (int i)
    {
        view.getVerticalScrollBar().setCurrentRangeStart (i * stepSize, juce::sendNotificationSync);
        view.paintEntireComponent (g, false);
    };
    for (int i = 0; i <= steps; ++i)
        step (i);
    for (int i = steps; i >= 0; --i)
        step (i);
}

void ScrollFrameScrolling (benchmark::State& state)
{
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    test::UnconnectedCallbackConnector connector;
    AsyncDeleter<juce::Component> deleter;
    const auto node = makeScrollFrame();
    ScrollFrame frame (node, resources, connector, deleter);

    juce::Viewport viewport;
    viewport.setBounds (0, 0, width, height);
    viewport.setScrollBarThickness (12);
    juce::Component list;
    list.setSize (width, listHeight);
    std::vector<std::unique_ptr<juce::Component>> rows;
    for (int i = 0; i < numChildren; ++i)
    {
        auto& row = *rows.emplace_back (std::make_unique<juce::Component>());
        row.setBounds (0, i * rowHeight, width, rowHeight);
        list.addAndMakeVisible (row);
    }
    viewport.setViewedComponent (&list, false);

    juce::Image picture (juce::Image::ARGB, width, height, true);
    juce::Graphics g (picture);

    const auto ours = [&]
    {
        scrollThrough (frame, g);
        benchmark::DoNotOptimize (node.getProperty (ids::scrollPositionY));
    };
    const auto theirs = [&]
    {
        scrollThrough (viewport, g);
        benchmark::DoNotOptimize (viewport.getViewPositionY());
    };

    bench::compareInBatches (state, 5, "ours", ours, "theirs", theirs);
}
} // namespace

BENCHMARK (ScrollFrameScrolling)->Unit (benchmark::kMillisecond);
