/*
 * Runs a Lua script that builds one view of four shapes, hands the node of a shape to the GUI
 * factory and checks the component that comes back. The fixture loads the script once per test and
 * keeps the view node, from which each test picks a shape by name. Built components are then
 * examined through their C++ classes, so the checks cover the class chosen, the tie to the node
 * and the outline drawn.
 */
#include "foundation/identifiers.h"
#include "gui/arc_segment.h"
#include "gui/create_gui_component.h"
#include "gui/ellipse.h"
#include "gui/rectangle.h"
#include "gui/svg_path.h"
#include "scripting/lua_callback_connector.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tolvin;

/** A view whose shapes the script made with the classes of "tolvin.ui". */
class ShapeFactory : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        view = load ("local ui = require ('tolvin.ui')\n"
                     "app.view = ui.Frame {\n"
                     "    box = ui.Rectangle { width = 40, height = 20 },\n"
                     "    dot = ui.Ellipse { width = 40, height = 20 },\n"
                     "    arc = ui.ArcSegment { width = 40, height = 20 },\n"
                     "    icon = ui.SVGPath { width = 40, height = 20, pathDefinition = 'M0 0 H10 V10 Z' },\n"
                     "}");
        ASSERT_TRUE (view.isValid());
        // The loaded tree holds app.view as a child, so this steps down to the frame whose direct
        // children are the shapes that make looks up.
        view = childNamed (view, "view");
        connector = std::make_unique<LuaCallbackConnectorImpl> (*runtime);
        // Drops whatever loading the script logged, so that a later check for an empty log speaks
        // of the building alone.
        log.clear();
    }

    std::unique_ptr<juce::Component> make (const juce::String& name)
    {
        return createGUIComponent (childNamed (view, name), resourcesFixture.resources, *connector, deleter);
    }

    test::ProjectResourcesFixture resourcesFixture;
    AsyncDeleter<juce::Component> deleter;
    // Needs *runtime when constructed, so it stays null until SetUp has loaded the script. As a
    // member of the derived class it is destroyed before the runtime in the base.
    std::unique_ptr<LuaCallbackConnectorImpl> connector;
    DataTree view;
};

TEST_F (ShapeFactory, EachShapeNodeGetsItsClassConnectedAndBuilt)
{
    const struct
    {
        const char* name;
        juce::Identifier type;
        std::function<bool (juce::Component*)> isOfClass;
        bool unclipped;
    } cases[] = {
        { "box", ids::Rectangle, [] (juce::Component* c) { return dynamic_cast<Rectangle*> (c) != nullptr; }, true },
        { "dot", ids::Ellipse, [] (juce::Component* c) { return dynamic_cast<Ellipse*> (c) != nullptr; }, true },
        { "arc", ids::ArcSegment, [] (juce::Component* c) { return dynamic_cast<ArcSegment*> (c) != nullptr; }, true },
        { "icon", ids::SVGPath, [] (juce::Component* c) { return dynamic_cast<SVGPath*> (c) != nullptr; }, false },
    };

    for (const auto& c : cases)
    {
        const auto node = childNamed (view, c.name);
        EXPECT_EQ (node.getType(), c.type) << c.name;

        const auto made = make (c.name);
        ASSERT_TRUE (c.isOfClass (made.get())) << c.name;
        // A null component has already ended the test at the assert above, because casting null
        // gives null. A cast to a reference would throw std::bad_cast on a mismatch.
        const auto& shape = dynamic_cast<const FilledStrokedPath&> (*made);
        EXPECT_EQ (shape.getObjectId(), idOf (node)) << c.name;
        EXPECT_EQ (shape.isPaintingUnclipped(), c.unclipped) << c.name;
        EXPECT_FALSE (shape.getPath().isEmpty()) << c.name;
    }
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ShapeFactory, AnEllipseMadeByTheFactoryFillsItsBounds)
{
    const auto made = make ("dot");
    const auto& shape = dynamic_cast<const Ellipse&> (*made);
    EXPECT_EQ (shape.getPath().getBounds(), juce::Rectangle<float> (0, 0, 40, 20));
    // The centre is (20, 10) and the radii are 20 and 10. The point (1, 1) is inside the bounds,
    // yet (19/20)² + (9/10)² is about 1.71, more than 1, so a plain rectangle would fail here.
    EXPECT_TRUE (shape.getPath().contains (20, 10));
    EXPECT_FALSE (shape.getPath().contains (1, 1));
}
} // namespace
