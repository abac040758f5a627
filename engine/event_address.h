#pragma once

#include "engine/event.h"

#include <juce_core/juce_core.h>

#include <string_view>

namespace tolvin
{
struct EngineEnvironmentView;

/** A pattern that selects events: any event; the events of one built-in
    kind; or the custom events of one interned address. Made by default it
    matches any event. */
class EventAddress
{
public:
    EventAddress() noexcept = default;

    /** The canonical text of the built-in address equal to the text (exact and
        case-sensitive, kinds 0 to 12), or null. */
    static const char* fromString (std::string_view text) noexcept;

    /** The pattern of a text: empty matches any event; a built-in address
        matches its kind; any other text is custom, interned through the view
        (throws std::bad_alloc when the pool cannot take it). */
    static EventAddress fromText (std::string_view text, const EngineEnvironmentView& environment);

    /** Whether the pattern selects the event. A built-in pattern never
        matches a custom event, nor a custom pattern a built-in one. */
    bool matches (const Event& event) const noexcept;

    /** Whether the pattern matches every event. */
    bool isAny() const noexcept { return kind == anyKind; }

private:
    static constexpr std::size_t anyKind = Event::numKinds + 1;

    // anyKind, a built-in kind index, or the Custom kind with its interned address.
    std::size_t kind = anyKind;
    const char* customAddress = nullptr;
};
} // namespace tolvin
