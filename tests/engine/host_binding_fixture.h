#pragma once

#include "foundation/data_tree.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"
#include "foundation/unique_function.h"
#include "tests/support/log_capture.h"

#include <vector>

namespace tolvin::test
{
/** A node "filter" holding one parameter object "cutoff" of the given type and
    properties, the "lua" log and a callback that counts its calls. */
struct HostBindingFixture
{
    HostBindingFixture (const juce::Identifier& type, const std::vector<juce::NamedValueSet::NamedValue>& properties)
        : target (type, { { ids::objectName, "cutoff" } })
    {
        for (const auto& property : properties)
            target.setProperty (property.name, property.value, nullptr);
        node.addChild (target, -1, nullptr);
    }

    /** A callback that counts into calls. */
    UniqueFunction<void()> counter()
    {
        return [this] { ++calls; };
    }

    DataTree node { ids::Node, { { ids::objectName, "filter" } } };
    DataTree target;
    int calls = 0;
    LogCapture log { getLuaLogger() };
};
} // namespace tolvin::test
