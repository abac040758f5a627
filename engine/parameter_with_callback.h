#pragma once

#include "foundation/unique_function.h"

#include <type_traits>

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

/** The empty base of the parameter variants without callback. */
class ParameterWithoutCallback
{
protected:
    /** Nothing to call. */
    void notifyCallback() noexcept {}
};

/** The callback base (withCallback 1) or the empty one (withCallback 0). */
template <int withCallback>
using ParameterCallbackBase =
    std::conditional_t<withCallback == 1, ParameterWithCallbackBase, ParameterWithoutCallback>;
} // namespace tolvin
