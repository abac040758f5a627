/*
 * Fills a WhoAmI from JSON through the from_json hook that nlohmann-json finds by
 * argument-dependent lookup, so the function must stay in the record's namespace.
 */
#include "net/whoami.h"

#include <nlohmann/json.hpp>

#include <string>

namespace tolvin::cloud
{
namespace
{
    juce::String textOf (const nlohmann::json& json, const char* key)
    {
        const auto text = json.at (key).get<std::string>();
        // Decoded explicitly as UTF-8, so letters outside ASCII survive.
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
} // namespace

void from_json (const nlohmann::json& json, WhoAmI& record)
{
    record.id = juce::Uuid (textOf (json, "id"));
    record.email = textOf (json, "email");
    record.emailVerified = json.at ("email_verified").get<bool>();
}
} // namespace tolvin::cloud
