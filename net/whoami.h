#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json_fwd.hpp>

namespace tolvin::cloud
{
/** The signed-in user's account record, as the web API's "/users/whoami" answers it. */
struct WhoAmI
{
    juce::Uuid id;
    juce::String email;
    bool emailVerified = false;
};

/** Reads "id" (a UUID's text), "email" and "email_verified" (a boolean), all
    required, in this order. A missing key throws nlohmann-json's out-of-range
    error, a value of another kind (or a value that is not an object) its type
    error; the record is then partly written. */
void from_json (const nlohmann::json& json, WhoAmI& record);
} // namespace tolvin::cloud
