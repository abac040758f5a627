#pragma once

#include "scripting/lua_stack.h"

#include <array>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace tolvin::lua
{
/** A native callable to be pushed as a Lua function: lua::push (L, lua::Function { lambda }).
    Parameters are read from the Lua arguments with their Stack traits, strictly (a bad
    argument raises "bad argument #n to 'name' (integer expected, got string)"); a
    lua_State* parameter receives the calling state and takes no argument. A void result
    returns nothing, a std::tuple returns its elements, anything else returns one value.
    A native exception becomes a Lua error with its text. */
template <typename F>
struct Function
{
    F callable;
};

// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename F>
Function (F) -> Function<F>;

namespace detail
{
    /** A native function kept inside a Lua userdata; its metatable's __gc destroys it. */
    struct NativeFunction
    {
        virtual ~NativeFunction() = default;
        virtual int call (lua_State* L) = 0;
    };

    /** Pushes the shared metatable, then a new userdata of size bytes; returns its memory. */
    void* beginNativeFunction (lua_State* L, std::size_t size);
    /** Turns the [metatable, constructed userdata] on top into one C closure over the userdata. */
    void finishNativeFunction (lua_State* L);
    /** Raises the argument type error for the argument at index. */
    [[noreturn]] void argumentError (lua_State* L, int index, const char* expected);

    template <typename T>
    struct Signature : Signature<decltype (&T::operator())>
    {
    };
    template <typename R, typename... A>
    struct Signature<R (*) (A...)>
    {
        using Result = R;
        using Arguments = std::tuple<A...>;
    };
    template <typename R, typename... A>
    struct Signature<R (*) (A...) noexcept> : Signature<R (*) (A...)>
    {
    };
    template <typename C, typename R, typename... A>
    struct Signature<R (C::*) (A...)> : Signature<R (*) (A...)>
    {
    };
    template <typename C, typename R, typename... A>
    struct Signature<R (C::*) (A...) const> : Signature<R (*) (A...)>
    {
    };
    template <typename C, typename R, typename... A>
    struct Signature<R (C::*) (A...) noexcept> : Signature<R (*) (A...)>
    {
    };
    template <typename C, typename R, typename... A>
    struct Signature<R (C::*) (A...) const noexcept> : Signature<R (*) (A...)>
    {
    };

    template <typename A>
    inline constexpr bool isStateParameter = std::is_same_v<std::remove_cvref_t<A>, lua_State*>;

    /** The Lua argument index of every parameter: state parameters take none. */
    template <typename... A>
    constexpr std::array<int, sizeof...(A)> argumentIndices()
    {
        std::array<int, sizeof...(A)> indices {};
        int next = 1;
        std::size_t i = 0;
        ((indices[i++] = isStateParameter<A> ? 0 : next++), ...);
        return indices;
    }

    template <typename A>
    decltype (auto) readArgument (lua_State* L, int index)
    {
        if constexpr (isStateParameter<A>)
            return L;
        else
        {
            if (! StackOf<A>::check (L, index))
                argumentError (L, index, StackOf<A>::expected);
            return StackOf<A>::get (L, index);
        }
    }

    template <typename R>
    int pushResult (lua_State* L, R&& result)
    {
        using Plain = std::remove_cvref_t<R>;
        if constexpr (requires { std::tuple_size<Plain>::value; })
        {
            std::apply ([L] (auto&&... values) { (lua::push (L, std::forward<decltype (values)> (values)), ...); },
                        std::forward<R> (result));
            return static_cast<int> (std::tuple_size_v<Plain>);
        }
        else
        {
            lua::push (L, std::forward<R> (result));
            return 1;
        }
    }

    template <typename F, typename... A, std::size_t... I>
    int callNative (lua_State* L, F& f, std::tuple<A...>*, std::index_sequence<I...>)
    {
        [[maybe_unused]] constexpr auto indices = argumentIndices<A...>();
        // Braced initialisation reads the arguments left to right.
        std::tuple<decltype (readArgument<A> (L, 0))...> arguments { readArgument<A> (L, indices[I])... };
        using R = typename Signature<F>::Result;
        if constexpr (std::is_void_v<R>)
        {
            std::apply (f, std::move (arguments));
            return 0;
        }
        else
            return pushResult (L, std::apply (f, std::move (arguments)));
    }

    template <typename F>
    struct NativeCallable final : NativeFunction
    {
        explicit NativeCallable (F&& c) : callable (std::move (c)) {}
        explicit NativeCallable (const F& c) : callable (c) {}

        int call (lua_State* L) override
        {
            using Arguments = typename Signature<F>::Arguments;
            return callNative (L, callable, static_cast<Arguments*> (nullptr),
                               std::make_index_sequence<std::tuple_size_v<Arguments>>());
        }

        F callable;
    };
} // namespace detail

/** Pushes a native callable as a Lua function (a C closure that owns a copy of it). */
template <typename F>
void pushFunction (lua_State* L, F&& callable)
{
    using Callable = detail::NativeCallable<std::decay_t<F>>;
    void* memory = detail::beginNativeFunction (L, sizeof (Callable));
    new (memory) Callable (std::forward<F> (callable));
    detail::finishNativeFunction (L);
}

template <typename F>
struct Stack<Function<F>>
{
    static void push (lua_State* L, Function<F> function) { pushFunction (L, std::move (function.callable)); }
};
} // namespace tolvin::lua
