#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace tolvin
{
template <typename Signature>
class UniqueFunction;

/** A move-only, type-erased callable. Callables of up to 16 bytes that can be
    moved without throwing are kept inline; larger ones live on the heap.
    Made from a null pointer or an empty std::function it is empty. Calling an
    empty function is undefined; test it with `operator bool`. */
template <typename Result, typename... Args>
class UniqueFunction<Result (Args...)>
{
public:
    static constexpr std::size_t inlineCapacity = 16;

    UniqueFunction() noexcept = default;
    UniqueFunction (std::nullptr_t) noexcept {}

    template <typename Callable,
              typename = std::enable_if_t<
                  ! std::is_same_v<std::decay_t<Callable>,
                                   UniqueFunction> && std::is_invocable_r_v<Result, std::decay_t<Callable>&, Args...>>>
    UniqueFunction (Callable&& callable)
    {
        using Stored = std::decay_t<Callable>;

        // A null pointer or an empty std::function makes an empty function, so
        // that callers testing for emptiness never run something that throws.
        if constexpr (requires { callable == nullptr; })
            if (callable == nullptr)
                return;

        if constexpr (fitsInline<Stored>())
        {
            ::new (static_cast<void*> (&storage)) Stored (std::forward<Callable> (callable));
            ops = &inlineOps<Stored>;
        }
        else
        {
            heapObject() = new Stored (std::forward<Callable> (callable));
            ops = &heapOps<Stored>;
        }
    }

    UniqueFunction (UniqueFunction&& other) noexcept { takeFrom (other); }

    UniqueFunction& operator= (UniqueFunction&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            takeFrom (other);
        }
        return *this;
    }

    UniqueFunction& operator= (std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }

    UniqueFunction (const UniqueFunction&) = delete;
    UniqueFunction& operator= (const UniqueFunction&) = delete;

    ~UniqueFunction() { reset(); }

    explicit operator bool() const noexcept { return ops != nullptr; }

    Result operator() (Args... args) { return ops->invoke (&storage, std::forward<Args> (args)...); }

    /** True when the callable is kept inside the object, without a heap block. */
    bool isStoredInline() const noexcept { return ops != nullptr && ops->isInline; }

private:
    struct Operations
    {
        Result (*invoke) (void*, Args&&...);
        void (*moveTo) (void* from, void* to) noexcept;
        void (*destroy) (void*) noexcept;
        bool isInline;
    };

    template <typename Stored>
    static constexpr bool fitsInline()
    {
        return sizeof (Stored) <= inlineCapacity && alignof (Stored) <= alignof (std::max_align_t)
               && std::is_nothrow_move_constructible_v<Stored>;
    }

    // Like std::invoke_r: a void signature drops whatever the callable returns.
    template <typename Stored>
    static Result callStored (Stored& callable, Args&&... args)
    {
        if constexpr (std::is_void_v<Result>)
            std::invoke (callable, std::forward<Args> (args)...);
        else
            return std::invoke (callable, std::forward<Args> (args)...);
    }

    template <typename Stored>
    static constexpr Operations inlineOps { [] (void* s, Args&&... args) -> Result {
                                               return callStored (*static_cast<Stored*> (s),
                                                                  std::forward<Args> (args)...);
                                           },
                                            [] (void* from, void* to) noexcept
                                            {
                                                ::new (to) Stored (std::move (*static_cast<Stored*> (from)));
                                                static_cast<Stored*> (from)->~Stored();
                                            },
                                            [] (void* s) noexcept { static_cast<Stored*> (s)->~Stored(); }, true };

    template <typename Stored>
    static constexpr Operations heapOps {
        [] (void* s, Args&&... args) -> Result
        { return callStored (**static_cast<Stored**> (s), std::forward<Args> (args)...); },
        [] (void* from, void* to) noexcept { *static_cast<Stored**> (to) = *static_cast<Stored**> (from); },
        [] (void* s) noexcept { delete *static_cast<Stored**> (s); }, false
    };

    void*& heapObject() noexcept { return *reinterpret_cast<void**> (&storage); }

    void takeFrom (UniqueFunction& other) noexcept
    {
        if (other.ops != nullptr)
        {
            other.ops->moveTo (&other.storage, &storage);
            ops = std::exchange (other.ops, nullptr);
        }
    }

    void reset() noexcept
    {
        if (ops != nullptr)
            std::exchange (ops, nullptr)->destroy (&storage);
    }

    alignas (std::max_align_t) std::byte storage[inlineCapacity];
    const Operations* ops = nullptr;
};
} // namespace tolvin
