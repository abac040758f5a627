#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace tolvin::test
{
/** One change to a request, and whether the request's key must stay the same. */
template <typename Request>
struct KeyCase
{
    const char* change;
    std::function<void (Request&)> apply;
    bool sameKey;
};

/** Applies each case to a copy of the base request and checks that the cache's
    key stays exactly when the case says so; a zero sample rate (spec) keys
    alike whatever its sign. */
template <typename Cache>
void expectKeysFollow (const typename Cache::Request& base,
                       std::initializer_list<KeyCase<typename Cache::Request>> cases)
{
    const auto baseKey = Cache::getKey (base);
    for (const auto& c : cases)
    {
        auto changed = base;
        c.apply (changed);
        EXPECT_EQ (Cache::getKey (changed) == baseKey, c.sameKey) << c.change;
    }

    auto positive = base;
    positive.spec.sampleRate = 0.0;
    auto negative = base;
    negative.spec.sampleRate = -0.0;
    EXPECT_EQ (Cache::getKey (positive), Cache::getKey (negative)) << "zero sample rates of either sign";
}
} // namespace tolvin::test
