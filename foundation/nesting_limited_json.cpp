/*
 * Counts the objects and arrays open at each moment while the library's parser sends its events to
 * the value builder, and throws when one too many opens. One entry point lets exceptions out, the
 * other turns them into a discarded value.
 */
#include "foundation/nesting_limited_json.h"

#include <fmt/format.h>

namespace tolvin
{
namespace
{
    using json = nlohmann::json;

    // The library's own reader into a json value, refusing nesting past
    // maxJsonNesting before the reader descends further.
    class NestingLimitedReader : public nlohmann::detail::json_sax_dom_parser<json>
    {
    public:
        using json_sax_dom_parser::json_sax_dom_parser;

        bool start_object (std::size_t elements)
        {
            enterLevel();
            return json_sax_dom_parser::start_object (elements);
        }

        bool end_object()
        {
            --depth;
            return json_sax_dom_parser::end_object();
        }

        bool start_array (std::size_t elements)
        {
            enterLevel();
            return json_sax_dom_parser::start_array (elements);
        }

        bool end_array()
        {
            --depth;
            return json_sax_dom_parser::end_array();
        }

    private:
        void enterLevel()
        {
            // The 128th open level passes and the 129th throws. Siblings do not add up: [[],[]]
            // reaches 2, since each end takes its level off again.
            if (++depth > maxJsonNesting)
                throw JsonNestedTooDeep();
        }

        int depth = 0;
    };
} // namespace

JsonNestedTooDeep::JsonNestedTooDeep()
    : std::runtime_error (fmt::format ("nested deeper than {} levels", maxJsonNesting))
{
}

json parseNestingLimited (const char* begin, const char* end, json::input_format_t format)
{
    json value;
    NestingLimitedReader reader (value);
    // The base reader throws on a parse error by default, so the returned bool needs no test.
    json::sax_parse (begin, end, &reader, format);
    return value;
}

json parseNestingLimitedJson (std::string_view text) noexcept
{
    try
    {
        return parseNestingLimited (text.data(), text.data() + text.size());
    }
    catch (...)
    {
        // Callers tell this from a JSON null with is_discarded().
        return json (json::value_t::discarded);
    }
}
} // namespace tolvin
