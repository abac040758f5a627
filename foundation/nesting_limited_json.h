#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string_view>

namespace tolvin
{
/** Far deeper than any reply, preference file or index of ours nests. The
    library's readers, copies and dumps recurse once a level, so a text nested
    many thousand levels deep would overflow the stack. */
inline constexpr int maxJsonNesting = 128;

/** What the parse throws for a text nested deeper than maxJsonNesting. */
struct JsonNestedTooDeep : std::runtime_error
{
    JsonNestedTooDeep();
};

/** The value of the JSON or CBOR bytes, read by the library's own reader but
    refused before it descends past maxJsonNesting. Throws JsonNestedTooDeep,
    or the library's parse error for bytes that are not of the format. */
nlohmann::json parseNestingLimited (const char* begin, const char* end,
                                    nlohmann::json::input_format_t format = nlohmann::json::input_format_t::json);

/** The JSON text's value; a discarded value when the text is not JSON or
    nests deeper than maxJsonNesting. Never throws. */
nlohmann::json parseNestingLimitedJson (std::string_view text) noexcept;
} // namespace tolvin
