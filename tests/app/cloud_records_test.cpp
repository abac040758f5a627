#include "app/cloud_records.h"

#include <gtest/gtest.h>

namespace tolvin::cloud
{
namespace
{
    TEST (TierText, NamesTheThreeChannelsAndNothingElse)
    {
        const std::pair<Tier, const char*> cases[] = { { Tier::internal, "internal" },
                                                       { Tier::beta, "beta" },
                                                       { Tier::stable, "stable" },
                                                       { Tier::unknown, "" },
                                                       { static_cast<Tier> (7), "" } };
        for (const auto& [tier, text] : cases)
            EXPECT_EQ (toString (tier), text) << static_cast<int> (tier);
    }
} // namespace
} // namespace tolvin::cloud
