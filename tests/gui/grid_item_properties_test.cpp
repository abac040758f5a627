/*
 * Checks how the properties of a child node become a juce::GridItem, and how placement, zIndex and
 * offset are read from them. The expected items are written as text: describe() turns an item into
 * one line, so a case compares all its parts at once and a failure shows the difference in
 * readable form. Each child is added to a named Frame node before it is read, because warnings
 * give the path from the parent to the property. Wrong values are expected to log one warning and
 * to give the same result as a missing property.
 */
#include "foundation/identifiers.h"
#include "gui/grid_item_properties.h"
#include "tests/gui/lua_warnings.h"
#include "tests/support/lua_table.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
using namespace tolvin;
using test::luaTable;
using Properties = std::initializer_list<juce::NamedValueSet::NamedValue>;

// Auto is tested first, because such a property has neither a line nor a span to print.
std::string describe (const juce::GridItem::Property& line)
{
    if (line.hasAuto())
        return "auto";
    return (line.hasSpan() ? "span " : "line ") + std::to_string (line.getNumber());
}

std::string describe (const juce::GridItem::StartAndEndProperty& lines)
{
    return describe (lines.start) + " " + describe (lines.end);
}

// "row <start> <end> | column <start> <end> | self <justify> <align> | size WxH | margin l r t b".
std::string describe (const juce::GridItem& item)
{
    // The enums are printed as their numbers, and an unassigned size prints as -1.
    return "row " + describe (item.row) + " | column " + describe (item.column) + " | self "
           + std::to_string (static_cast<int> (item.justifySelf)) + " "
           + std::to_string (static_cast<int> (item.alignSelf)) + " | size " + juce::String (item.width).toStdString()
           + "x" + juce::String (item.height).toStdString() + " | margin "
           + juce::String (item.margin.left).toStdString() + " " + juce::String (item.margin.right).toStdString() + " "
           + juce::String (item.margin.top).toStdString() + " " + juce::String (item.margin.bottom).toStdString();
}

// A child named "knob" of the Frame "view", which the test keeps.
class GridItemProperties : public ::testing::Test
{
protected:
    // A test may call this several times. The children then pile up in the view under the same
    // name, which does no harm because each is read through the returned node.
    DataTree makeChild (Properties properties)
    {
        DataTree child ("Fader", { { ids::objectName, "knob" } });
        for (const auto& property : properties)
            child.setProperty (property.name, property.value, nullptr);
        // Added before the caller reads it, so that a warning can name it "view.knob" and not just
        // "knob".
        view.addChild (child, -1, nullptr);
        return child;
    }

    DataTree view { ids::Frame, { { ids::objectName, "view" } } };
};

// JustifySelf and AlignSelf as numbers: start 0, end 1, center 2, automatic 4.
TEST_F (GridItemProperties, ChildPropertiesFillTheItem)
{
    const struct
    {
        const char* name;
        Properties properties;
        std::string item;
    } cases[] = {
        { "column alone sits in row 1",
          { { ids::gridColumn, 2 } },
          "row line 1 span 1 | column line 2 span 1 | self 4 4 | size -1x-1 | margin 0 0 0 0" },
        { "row alone sits in column 1",
          { { ids::gridRow, 3 } },
          "row line 3 span 1 | column line 1 span 1 | self 4 4 | size -1x-1 | margin 0 0 0 0" },
        { "line and span",
          { { ids::gridRow, luaTable ({ 1, 2 }) }, { ids::gridColumn, luaTable ({ 2, -1 }) } },
          "row line 1 span 2 | column line 2 line -1 | self 4 4 | size -1x-1 | margin 0 0 0 0" },
        { "cell justification",
          { { ids::gridRow, 1 }, { ids::justifyInGridCell, "bottomRight" } },
          "row line 1 span 1 | column line 1 span 1 | self 1 1 | size -1x-1 | margin 0 0 0 0" },
        { "size in the cell",
          { { ids::gridRow, 1 }, { ids::widthInGridCell, 40.5 }, { ids::heightInGridCell, 20 } },
          "row line 1 span 1 | column line 1 span 1 | self 4 4 | size 40.5x20 | margin 0 0 0 0" },
        { "margins on both sides",
          { { ids::gridRow, 1 }, { ids::xMarginInGridCell, 3 }, { ids::yMarginInGridCell, 5 } },
          "row line 1 span 1 | column line 1 span 1 | self 4 4 | size -1x-1 | margin 3 3 5 5" },
    };

    // One capture covers all the cases, since none of these valid values may log anything.
    test::LuaLogCapture log;
    for (const auto& c : cases)
    {
        const auto item = makeGridItem (makeChild (c.properties));
        EXPECT_EQ (describe (item), c.item) << c.name;
        // The item is not tied to a component at this point; the caller has to connect it. The
        // checks from here on cover fields that describe() does not print.
        EXPECT_EQ (item.associatedComponent, nullptr) << c.name;
        EXPECT_EQ (item.order, 0) << c.name;
        EXPECT_EQ (item.minWidth, 0.0f) << c.name;
        // Limits that no property sets must keep JUCE's own defaults, so they do not restrict the
        // cell.
        EXPECT_EQ (item.maxHeight, static_cast<float> (juce::GridItem::notAssigned)) << c.name;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (GridItemProperties, WrongValuesNameTheChildTypeAndGiveTheAbsentValue)
{
    // NaN is a Number by type, so a type check alone lets it through. It has to be caught by the
    // test for a finite value.
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        const char* name;
        Properties properties;
        std::string item;
        std::string log;
    } cases[] = {
        { "grid line as text",
          { { ids::gridColumn, "2" } },
          "row line 1 span 1 | column line 1 span 1 | self 4 4 | size -1x-1 | margin 0 0 0 0",
          test::formatErrorText ("Fader: view.knob.gridColumn", "String", "a Number") },
        { "width NaN",
          { { ids::gridRow, 1 }, { ids::widthInGridCell, nan } },
          "row line 1 span 1 | column line 1 span 1 | self 4 4 | size -1x-1 | margin 0 0 0 0",
          test::formatErrorText ("Fader: view.knob.widthInGridCell", "nan", "a finite number") },
        { "margin NaN",
          { { ids::gridRow, 1 }, { ids::yMarginInGridCell, nan } },
          "row line 1 span 1 | column line 1 span 1 | self 4 4 | size -1x-1 | margin 0 0 0 0",
          test::formatErrorText ("Fader: view.knob.yMarginInGridCell", "nan", "a finite number") },
    };

    for (const auto& c : cases)
    {
        // A capture for each case, so the log holds the warnings of this case alone.
        test::LuaLogCapture log;
        EXPECT_EQ (describe (makeGridItem (makeChild (c.properties))), c.item) << c.name;
        // The whole list is compared, so a second warning for the same value would fail as well.
        EXPECT_EQ (test::warningTexts (log), std::vector { c.log }) << c.name;
    }

    test::LuaLogCapture log;
    // zIndex is not part of the grid item and has a reader of its own, which follows the same
    // rule: one warning, then the default of 0.
    EXPECT_EQ (readZIndex (makeChild ({ { ids::zIndex, nan } })), 0);
    EXPECT_EQ (test::warningTexts (log),
               std::vector { test::formatErrorText ("Fader: view.knob.zIndex", "nan", "a finite number") });
}

TEST_F (GridItemProperties, PlacementStackingAndOffsets)
{
    // Offsets and justification adjust a cell but do not ask for one. A row or a column is needed
    // for that, and either is enough.
    EXPECT_FALSE (isPlacedByGrid (makeChild ({ { ids::xOffsetInGridCell, 1 }, { ids::justifyInGridCell, "left" } })));
    EXPECT_TRUE (isPlacedByGrid (makeChild ({ { ids::gridRow, 1 } })));
    EXPECT_TRUE (isPlacedByGrid (makeChild ({ { ids::gridColumn, 1 } })));

    EXPECT_EQ (readZIndex (makeChild ({})), 0);
    // The fraction is cut off toward zero, so -3.7 gives -3; rounding or flooring would give -4.
    EXPECT_EQ (readZIndex (makeChild ({ { ids::zIndex, -3.7 } })), -3);
    // Missing offsets count as 0 on both axes, so adding the result leaves the cell where it is.
    EXPECT_EQ (readGridCellOffset (makeChild ({})), juce::Point<int>());
    EXPECT_EQ (readGridCellOffset (makeChild ({ { ids::xOffsetInGridCell, 4 }, { ids::yOffsetInGridCell, -2 } })),
               juce::Point<int> (4, -2));
}
} // namespace
