#include "foundation/unique_function.h"
#include "tests/support/live_counter.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <type_traits>

namespace
{
using tolvin::UniqueFunction;
using tolvin::test::LiveCounter;

static_assert (! std::is_copy_constructible_v<UniqueFunction<void()>>);
static_assert (! std::is_copy_assignable_v<UniqueFunction<void()>>);
static_assert (std::is_nothrow_move_constructible_v<UniqueFunction<void()>>);

struct NoPadding
{
};

/** A callable that owns a move-only value and a live counter, made larger by Padding. */
template <typename Padding>
struct Payload
{
    int operator()() { return *value; }

    std::unique_ptr<int> value;
    LiveCounter counter;
    [[no_unique_address]] Padding padding {};
};

template <typename Padding, bool inlineExpected>
struct PayloadCase
{
    using Callable = Payload<Padding>;
    static constexpr bool storedInline = inlineExpected;
};

// A unique_ptr and a counter pointer take the whole 16 bytes; any padding pushes it onto the heap.
using PayloadCases = ::testing::Types<PayloadCase<NoPadding, true>, PayloadCase<std::array<char, 1>, false>,
                                      PayloadCase<std::array<char, 64>, false>>;

template <typename Case>
class UniqueFunctionPayload : public ::testing::Test
{
};
TYPED_TEST_SUITE (UniqueFunctionPayload, PayloadCases);

TYPED_TEST (UniqueFunctionPayload, KeepsMoveOnlyStateAndDestroysItOnce)
{
    using Callable = typename TypeParam::Callable;
    static_assert ((sizeof (Callable) <= UniqueFunction<int()>::inlineCapacity) == TypeParam::storedInline);

    int live = 0;
    {
        UniqueFunction<int()> function (Callable { std::make_unique<int> (40), LiveCounter (live), {} });
        EXPECT_EQ (function.isStoredInline(), TypeParam::storedInline);
        EXPECT_EQ (live, 1);

        constexpr int expected = 40;
        EXPECT_EQ (function(), expected);

        UniqueFunction<int()> moved (std::move (function));
        EXPECT_FALSE (function);
        EXPECT_EQ (live, 1);
        EXPECT_EQ (moved(), expected);

        UniqueFunction<int()> assigned;
        assigned = std::move (moved);
        EXPECT_FALSE (moved);
        EXPECT_EQ (live, 1);
        EXPECT_EQ (assigned(), expected);

        // Moving a function onto a full one destroys what the target held.
        int otherLive = 0;
        UniqueFunction<int()> other (Callable { std::make_unique<int> (1), LiveCounter (otherLive), {} });
        other = std::move (assigned);
        EXPECT_EQ (otherLive, 0);
        EXPECT_EQ (live, 1);
        EXPECT_EQ (other(), expected);

        other = nullptr;
        EXPECT_FALSE (other);
        EXPECT_EQ (live, 0);

        UniqueFunction<int()> destroyedAtScopeEnd (Callable { std::make_unique<int> (2), LiveCounter (live), {} });
        EXPECT_EQ (live, 1);
    }
    EXPECT_EQ (live, 0);
}

TEST (UniqueFunction, CallableThatMayThrowOnMoveLivesOnTheHeap)
{
    struct SmallButThrowingMove
    {
        SmallButThrowingMove() = default;
        SmallButThrowingMove (SmallButThrowingMove&&) noexcept (false) {}
        int operator()() const { return 7; }
    };
    static_assert (sizeof (SmallButThrowingMove) <= UniqueFunction<int()>::inlineCapacity);

    UniqueFunction<int()> function (SmallButThrowingMove {});
    EXPECT_FALSE (function.isStoredInline());
    UniqueFunction<int()> moved (std::move (function));
    EXPECT_EQ (moved(), 7);
}

TEST (UniqueFunction, EmptySourcesMakeEmptyFunctions)
{
    void (*nullFunctionPointer)() = nullptr;
    const std::function<void()> emptyStdFunction;

    EXPECT_FALSE (UniqueFunction<void()> {});
    EXPECT_FALSE (UniqueFunction<void()> (nullptr));
    EXPECT_FALSE (UniqueFunction<void()> (nullFunctionPointer));
    EXPECT_FALSE (UniqueFunction<void()> (emptyStdFunction));
    EXPECT_FALSE (UniqueFunction<void()>().isStoredInline());

    EXPECT_TRUE (UniqueFunction<void()> ([] {}));
    EXPECT_TRUE (UniqueFunction<void()> (std::function<void()> ([] {})));
}

TEST (UniqueFunction, ForwardsArgumentsAndResult)
{
    UniqueFunction<int (int&, std::unique_ptr<int>)> function ([] (int& target, std::unique_ptr<int> value)
                                                               { return target += *value; });
    int target = 2;
    EXPECT_EQ (function (target, std::make_unique<int> (5)), 7);
    EXPECT_EQ (target, 7);

    // As with std::function, a void signature drops the callable's result.
    int calls = 0;
    UniqueFunction<void()> dropsResult ([&calls] { return ++calls; });
    dropsResult();
    EXPECT_EQ (calls, 1);

    struct Counter
    {
        int add (int amount) { return total += amount; }
        int total = 0;
    };
    UniqueFunction<int (Counter&, int)> memberFunction (&Counter::add);
    Counter counter;
    EXPECT_EQ (memberFunction (counter, 3), 3);
}
} // namespace
