#include "app/cloud_records.h"

namespace tolvin::cloud
{
juce::String toString (Tier tier)
{
    switch (tier)
    {
        case Tier::internal: return "internal";
        case Tier::beta: return "beta";
        case Tier::stable: return "stable";
        case Tier::unknown: break;
    }
    return {};
}
} // namespace tolvin::cloud
