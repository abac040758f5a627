#include "foundation/identifiers.h"
#include "gui/arc_segment.h"
#include "gui/create_gui_component.h"
#include "gui/ellipse.h"
#include "gui/gui_component_creators.h"
#include "gui/rectangle.h"
#include "gui/svg_path.h"
#include "tests/gui/lua_warnings.h"
#include "tests/gui/test_widget.h"
#include "tests/support/project_resources_fixture.h"
#include "tests/support/scripting/lua_runtime_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace tolvin;
using test::TestWidget;
using Strings = std::vector<std::string>;

/** A view with one Frame "widget" whose node has a Lua object. */
class ElementFactory : public test::LuaRuntimeFixture
{
protected:
    void SetUp() override
    {
        const auto tree = load ("app.view = require ('tolvin.ui').Frame { widget = require ('tolvin.ui').Frame {} }");
        ASSERT_TRUE (tree.isValid());
        widgetNode = childNamed (childNamed (tree, "view"), "widget");
        connector = std::make_unique<LuaCallbackConnectorImpl> (*runtime);
        log.clear();
    }

    GUIComponentArguments arguments (const DataTree& node)
    {
        return { node, resourcesFixture.resources, *connector, deleter };
    }

    test::ProjectResourcesFixture resourcesFixture;
    AsyncDeleter<juce::Component> deleter;
    std::unique_ptr<LuaCallbackConnectorImpl> connector;
    DataTree widgetNode;
};

TEST_F (ElementFactory, UnknownTypesGiveNoWidgetAndAWarning)
{
    const struct
    {
        DataTree node;
        const char* type;
    } cases[] = {
        { DataTree { "frame" }, "frame" },
        { DataTree { "FRAME" }, "FRAME" },
        { DataTree { "Frame " }, "Frame " },
        { DataTree { ids::AccessibilityHandler }, "AccessibilityHandler" },
        { DataTree {}, "" },
    };

    for (const auto& c : cases)
    {
        log.clear();
        const auto made = createGUIComponent (c.node, resourcesFixture.resources, *connector, deleter);
        EXPECT_EQ (made, nullptr) << c.type;
        EXPECT_EQ (test::warningTexts (log),
                   Strings { std::string ("Ignoring GUI element of unknown type: ") + c.type });
    }
}

TEST_F (ElementFactory, AWidgetIsConnectedToItsNodesLuaObject)
{
    const auto made = createNodeWidget<TestWidget> (arguments (widgetNode));
    const auto& widget = dynamic_cast<const TestWidget&> (*made);

    EXPECT_EQ (widget.getNode(), widgetNode);
    EXPECT_EQ (widget.getRuntime(), runtime.get());
    EXPECT_EQ (widget.getObjectId(), idOf (widgetNode));
    EXPECT_TRUE (log.texts().empty());
}

TEST_F (ElementFactory, AWidgetWhoseObjectTheRuntimeDoesNotKnowStaysUnconnected)
{
    const DataTree stray { ids::Frame, { { ids::objectId, 987654 } } };
    const auto made = createNodeWidget<TestWidget> (arguments (stray));

    ASSERT_NE (made, nullptr);
    EXPECT_EQ (dynamic_cast<const TestWidget&> (*made).getRuntime(), nullptr);
    EXPECT_EQ (log.texts(), Strings { "Internal error: trying to connect an unknown callback source, type is: Frame" });
}

// Widgets that keep what their constructors were given.
struct ResourceWidget : TestWidget
{
    ResourceWidget (const DataTree& node, ProjectResources& resourcesToUse)
        : TestWidget (node), resources (&resourcesToUse)
    {
    }
    ProjectResources* resources;
};

struct ContainerWidget : ResourceWidget
{
    ContainerWidget (const DataTree& node, ProjectResources& resourcesToUse, LuaCallbackConnector& connectorToUse,
                     AsyncDeleter<juce::Component>& deleterToUse)
        : ResourceWidget (node, resourcesToUse), connector (&connectorToUse), deleter (&deleterToUse)
    {
    }
    LuaCallbackConnector* connector;
    AsyncDeleter<juce::Component>* deleter;
};

TEST_F (ElementFactory, EachCreatorPassesOnItsArguments)
{
    const auto resourceMade = createResourceWidget<ResourceWidget> (arguments (widgetNode));
    const auto& resourceWidget = dynamic_cast<const ResourceWidget&> (*resourceMade);
    EXPECT_EQ (resourceWidget.resources, &resourcesFixture.resources);
    EXPECT_EQ (resourceWidget.getObjectId(), idOf (widgetNode));

    const auto containerMade = createContainerWidget<ContainerWidget> (arguments (widgetNode));
    const auto& container = dynamic_cast<const ContainerWidget&> (*containerMade);
    EXPECT_EQ (container.resources, &resourcesFixture.resources);
    EXPECT_EQ (container.connector, connector.get());
    EXPECT_EQ (container.deleter, &deleter);
    EXPECT_EQ (container.getObjectId(), idOf (widgetNode));
}

TEST_F (ElementFactory, EachShapeNodeGetsItsShapeConnectedAndBuilt)
{
    const auto tree = load ("local ui = require ('tolvin.ui')\n"
                            "app.view = ui.Frame {\n"
                            "    box = ui.Rectangle { width = 40, height = 20 },\n"
                            "    dot = ui.Ellipse { width = 40, height = 20 },\n"
                            "    arc = ui.ArcSegment { width = 40, height = 20 },\n"
                            "    icon = ui.SVGPath { width = 40, height = 20, pathDefinition = 'M0 0 H10 V10 Z' },\n"
                            "}");
    ASSERT_TRUE (tree.isValid());
    const auto view = childNamed (tree, "view");
    log.clear();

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

        const auto made = createGUIComponent (node, resourcesFixture.resources, *connector, deleter);
        ASSERT_TRUE (c.isOfClass (made.get())) << c.name;
        const auto& shape = dynamic_cast<const FilledStrokedPath&> (*made);
        EXPECT_EQ (shape.getObjectId(), idOf (node)) << c.name;
        EXPECT_EQ (shape.isPaintingUnclipped(), c.unclipped) << c.name;
        EXPECT_FALSE (shape.getPath().isEmpty()) << c.name;
    }

    // The ellipse is built once, by its constructor: nothing resizes it here.
    const auto made = createGUIComponent (childNamed (view, "dot"), resourcesFixture.resources, *connector, deleter);
    const auto& dot = dynamic_cast<const Ellipse&> (*made);
    EXPECT_EQ (dot.getPath().getBounds(), juce::Rectangle<float> (0, 0, 40, 20));
    EXPECT_TRUE (dot.getPath().contains (20, 10));
    EXPECT_FALSE (dot.getPath().contains (1, 1));
    EXPECT_TRUE (log.texts().empty());
}
} // namespace
