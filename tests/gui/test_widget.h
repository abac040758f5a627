#pragma once

#include "gui/gui_component.h"

#include <string>
#include <vector>

namespace tolvin::test
{
/** A widget over juce::Component that takes the keyboard focus and records,
    under its component id, its refreshes, its other commands and its natural
    hit tests (which hit left of naturalEdge) in a log that several widgets may
    share. */
struct TestWidget : GUIComponent<juce::Component>
{
    explicit TestWidget (const DataTree& node, std::vector<std::string>* sharedLog = nullptr)
        : GUIComponent (node), log (sharedLog != nullptr ? sharedLog : &ownLog)
    {
        setWantsKeyboardFocus (true);
    }

    void refresh() override { log->push_back (name() + " refresh"); }
    void handleCommand (int commandId) override { log->push_back (name() + " command " + std::to_string (commandId)); }

    bool naturalHitTest (int x, int y, int expandX, int expandY) override
    {
        log->push_back (name() + " natural " + std::to_string (x) + " " + std::to_string (y) + " "
                        + std::to_string (expandX) + " " + std::to_string (expandY));
        return x < naturalEdge;
    }

    std::string name() const { return getComponentID().toStdString(); }

    using GUIComponent::getCommonPropGroup;

    int naturalEdge = 10;
    std::vector<std::string> ownLog;
    std::vector<std::string>* log;
};
} // namespace tolvin::test
