/*
 * Turns address texts into patterns and tests events against them. A built-in text is reduced to
 * its kind index and any other to an interned pointer, so matching compares numbers and pointers
 * but no characters.
 */
#include "engine/event_address.h"

#include "engine/engine_environment_view.h"

namespace tolvin
{
namespace
{
    /** The kind index of the built-in address equal to the text, or Event::numKinds. */
    std::size_t findBuiltInKind (std::string_view text) noexcept
    {
        std::size_t kind = 0;
        while (kind < Event::builtInAddresses.size() && Event::builtInAddresses[kind] != text)
            ++kind;
        // Positions in the table are kind indices: "/voice/off" is found at 3, the index of
        // VoiceOff. An unknown text runs to the end, 13, and gives 14.
        return kind < Event::builtInAddresses.size() ? kind : Event::numKinds;
    }
} // namespace

const char* EventAddress::fromString (std::string_view text) noexcept
{
    const auto kind = findBuiltInKind (text);
    return kind < Event::numKinds ? Event::builtInAddresses[kind].data() : nullptr;
}

EventAddress EventAddress::fromText (std::string_view text, const EngineEnvironmentView& environment)
{
    EventAddress pattern;
    if (text.empty())
        return pattern;

    if (const auto builtIn = findBuiltInKind (text); builtIn < Event::numKinds)
    {
        pattern.kind = builtIn;
        return pattern;
    }

    pattern.kind = Event::kindIndex<Event::Custom>;
    pattern.customAddress = environment.internString (text);
    return pattern;
}

bool EventAddress::matches (const Event& event) const noexcept
{
    if (kind == anyKind)
        return true;
    if (event.getKind() != kind)
        return false;
    // Custom events share one kind, so the address decides as well; the pointers agree only when
    // both texts were interned in the same pool.
    if (const auto* custom = event.as<Event::Custom>())
        return custom->address == customAddress;
    return true;
}
} // namespace tolvin
