#pragma once

#include "foundation/unique_function.h"

#include <type_traits>
#include <variant>

namespace tolvin
{
/** The change callback of the parameter variants that have one (withCallback
    1). It is called with no arguments on the thread that changed the
    parameter's tree, after the value was stored. */
class ParameterWithCallbackBase
{
public:
    /** Replaces the callback; an empty one turns it off. */
    void setCallback (UniqueFunction<void()> newCallback) noexcept { callback = std::move (newCallback); }

protected:
    /** Calls the callback when one is set. */
    void notifyCallback()
    {
        if (callback)
            callback();
    }

private:
    UniqueFunction<void()> callback;
};

/** The empty base of a parameter without callback, or the callback base. */
template <int withCallback>
using ParameterCallbackBase = std::conditional_t<withCallback == 1, ParameterWithCallbackBase, std::monostate>;
} // namespace tolvin
