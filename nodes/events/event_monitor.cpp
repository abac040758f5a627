/*
 * Picks the events that match a configured address and publishes them as property writes on the
 * node's tree. The constructor turns the two text arrays into matchers and readers, process has
 * the slicer walk the block and hands over the events it meets, and show does the matching and
 * writing. The stretches between events are of no interest here, so the slicer gets an empty
 * callback for them.
 */
#include "nodes/events/event_monitor.h"

#include "foundation/logging.h"
#include "foundation/value_helpers.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    constexpr const char* monitorKind = "EventMonitor";

    /** Calls take (text) for every non-empty text of the array, onEmpty () for
        an empty one and onOther (element) for an element of another type. */
    template <typename Take, typename OnEmpty, typename OnOther>
    void forEachText (const var::ArrayMap& array, Take&& take, OnEmpty&& onEmpty, OnOther&& onOther)
    {
        for (const auto& element : array.array)
        {
            if (! element.isString())
                onOther (element);
            else if (element.toString().isEmpty())
                onEmpty();
            else
                take (element.toString());
        }
    }
} // namespace

EventMonitor::EventMonitor (const NodeCreationArguments& arguments)
    : addressesParameter (monitorKind, arguments.tree, ids::addresses.toString()),
      propertiesParameter (monitorKind, arguments.tree, ids::properties.toString()), tree (arguments.tree)
{
    addPorts (eventsIn);

    const auto* addressArray = addressesParameter.getArray();
    const auto* propertyArray = propertiesParameter.getArray();
    // Both lists stay empty after this return, so show finds no match for an event and the tree is
    // left untouched.
    if (addressArray == nullptr || propertyArray == nullptr)
        return;

    const auto path = getObjectPath (tree);
    // Skipped elements take no place in the numbering: for the array "", "a" only "a" is stored,
    // and its addressIndex is 1, not 2.
    forEachText (
        *addressArray,
        [&] (const juce::String& text)
        { addresses.push_back (EventAddress::fromText (text.toStdString(), arguments.view)); },
        [&] { luaError ("EventMonitor '{}' has an empty address string", path); },
        [&] (const juce::var& element)
        { luaError ("EventMonitor '{}' has a non-string address: '{}'", path, element.toString()); });
    forEachText (
        *propertyArray,
        [&] (const juce::String& text) {
            properties.push_back ({ juce::Identifier (text), EventProperty (text.toStdString(), arguments.view) });
        },
        [&] { luaError ("EventMonitor '{}' has an empty property string", path); },
        [&] (const juce::var& element)
        { luaError ("EventMonitor '{}' has a non-string property: '{}'", path, element.toString()); });

    for (const auto& property : properties)
        tree.setProperty (property.name, none, nullptr);
    tree.setProperty (ids::addressIndex, none, nullptr);
    tree.setProperty (ids::tick, tick, nullptr);
}

void EventMonitor::process (const BlockContext& context)
{
    slicer.walk (
        eventsIn.getSourceEvents(), context, [] {}, [this] (const Event& event) { show (event); });
}

void EventMonitor::show (const Event& event)
{
    const auto selected = std::find_if (addresses.begin(), addresses.end(),
                                        [&] (const EventAddress& address) { return address.matches (event); });
    if (selected == addresses.end())
        return;

    tree.setProperty (ids::addressIndex, static_cast<int> (selected - addresses.begin()) + 1, nullptr);
    for (const auto& property : properties)
    {
        // An event without this property overwrites the old value with none, so a value from an
        // earlier event can't be mistaken for this one's.
        const auto value = property.reader.read (event);
        tree.setProperty (property.name, value.has_value() ? juce::var (*value) : none, nullptr);
    }
    // Alternates 1, 0, 1 and so on, so two matching events with equal values still change one
    // property. It is written after the values it announces.
    tick = 1 - tick;
    tree.setProperty (ids::tick, tick, nullptr);
}
} // namespace tolvin
