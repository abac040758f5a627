#pragma once

#include <juce_core/juce_core.h>

#include <type_traits>

namespace tolvin
{
/** A borrowed callable that yields the property path a message names
    ("object.path.property"); value parsers call it only when they write a
    message, so building the path costs nothing on the good path.

    It refers to the callable it was made from, which must outlive it: pass a
    temporary straight into the parser call. */
class PathProvider
{
public:
    /** Refers to any callable returning something convertible to juce::String. */
    template <typename Callable, typename = std::enable_if_t<! std::is_same_v<std::decay_t<Callable>, PathProvider>>>
    PathProvider (const Callable& callable) noexcept // NOLINT: implicit on purpose
        : object (&callable),
          invoke ([] (const void* target) { return juce::String ((*static_cast<const Callable*> (target))()); })
    {
    }

    /** The path text. */
    juce::String operator()() const { return invoke (object); }

private:
    const void* object;
    juce::String (*invoke) (const void*);
};
} // namespace tolvin
