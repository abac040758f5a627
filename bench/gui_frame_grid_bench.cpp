// A Frame of 500 grid-placed children built from its node and laid out by its
// grid, against the same number of plain juce::Components placed by a
// juce::Grid by hand. Times ours and theirs in alternating batches and reports
// per build "ours" and "theirs" (seconds, shown scaled) and "ratio" (ours /
// theirs; at or below 1.5 is the goal).
#include "bench/batch_comparison.h"
#include "foundation/identifiers.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"
#include "gui/frame.h"
#include "tests/support/scripting/unconnected_callback_connector.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
using namespace tolvin;

constexpr int columns = 25;
constexpr int rows = 20;
constexpr int width = 1000;
constexpr int height = 800;

// A view of rows by columns child Frames, each in a cell of its own.
DataTree makeView()
{
    DataTree view (ids::Frame, { { ids::objectName, "view" },
                                 { ids::width, width },
                                 { ids::height, height },
                                 { ids::gridColumns, columns },
                                 { ids::gridRows, rows },
                                 { ids::gridGap, 2 } });
    for (int i = 0; i < rows * columns; ++i)
        view.addChild (DataTree (ids::Frame, { { ids::objectName, "cell" + juce::String (i) },
                                               { ids::gridRow, i / columns + 1 },
                                               { ids::gridColumn, i % columns + 1 } }),
                       -1, nullptr);
    return view;
}

void FrameGrid (benchmark::State& state)
{
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
    test::UnconnectedCallbackConnector connector;
    AsyncDeleter<juce::Component> deleter;
    const auto view = makeView();

    const auto ours = [&]
    {
        Frame frame (view, resources, connector, deleter);
        benchmark::DoNotOptimize (frame.getChildComponent (0)->getBounds());
    };

    const auto theirs = [&]
    {
        juce::Component parent;
        parent.setBounds (0, 0, width, height);
        std::vector<std::unique_ptr<juce::Component>> children;
        juce::Grid grid;
        grid.templateColumns.insertMultiple (0, juce::Grid::Fr (1), columns);
        grid.templateRows.insertMultiple (0, juce::Grid::Fr (1), rows);
        grid.rowGap = grid.columnGap = juce::Grid::Px (2);
        grid.justifyItems = juce::Grid::JustifyItems::stretch;
        grid.alignItems = juce::Grid::AlignItems::stretch;
        grid.justifyContent = juce::Grid::JustifyContent::stretch;
        grid.alignContent = juce::Grid::AlignContent::stretch;

        for (int i = 0; i < rows * columns; ++i)
        {
            auto& child = *children.emplace_back (std::make_unique<juce::Component>());
            parent.addChildComponent (child);
            grid.items.add (juce::GridItem (child).withArea (i / columns + 1, i % columns + 1));
        }
        grid.performLayout (parent.getLocalBounds());
        benchmark::DoNotOptimize (children.front()->getBounds());
    };

    bench::compareInBatches (state, 2, "ours", ours, "theirs", theirs);
}
} // namespace

BENCHMARK (FrameGrid)->Unit (benchmark::kMillisecond);
