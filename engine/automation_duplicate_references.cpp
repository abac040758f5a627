#include "engine/automation_declarations.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace tolvin
{
namespace
{
    using RecordList = std::vector<const AutomationParameterRecord*>;

    /** A group's own parameters before those of its subgroups, depth first. */
    void collectParameters (const ParameterGroupRecord& group, RecordList& records)
    {
        for (const auto& parameter : group.parameters)
            records.push_back (&parameter);
        for (const auto& subgroup : group.subgroups)
            collectParameters (subgroup, records);
    }

    using KeyOf = juce::String AutomationParameterRecord::*;

    /** The records of every key held by more than one record, keys in ascending
        order (the order of their UTF-8 bytes is that of their code points),
        each key's records in collection order. */
    std::vector<RecordList> findShared (const RecordList& records, KeyOf keyOf)
    {
        const auto key = [keyOf] (const AutomationParameterRecord* record)
        { return std::string_view ((record->*keyOf).toRawUTF8()); };

        auto sorted = records;
        std::stable_sort (sorted.begin(), sorted.end(), [&] (auto* a, auto* b) { return key (a) < key (b); });

        std::vector<RecordList> shared;
        for (auto first = sorted.begin(); first != sorted.end();)
        {
            const auto last =
                std::find_if (first, sorted.end(), [&] (auto* record) { return key (record) != key (*first); });
            if (last - first > 1)
                shared.emplace_back (first, last);
            first = last;
        }
        return shared;
    }

    /** One text per shared name or id, listing the targets that use it. */
    void reportShared (const std::vector<RecordList>& shared, KeyOf keyOf, const char* label, const char* property,
                       AutomationErrors& errors)
    {
        for (const auto& users : shared)
        {
            auto text = fmt::format ("{} '{}' used in multiple {}s. A {} may only be used once.", label,
                                     users.front()->*keyOf, ids::AutomationParameter.toString(), property);
            for (const auto* user : users)
                text += fmt::format ("\n    used referencing parameter '{}'", user->targetPath);
            errors.push_back (juce::String (text));
        }
    }
} // namespace

AutomationErrors checkDuplicateReferences (const ParameterGroupRecord& root)
{
    RecordList records;
    collectParameters (root, records);

    AutomationErrors errors;
    for (const auto& users : findShared (records, &AutomationParameterRecord::targetPath))
        errors.push_back (juce::String (
            fmt::format ("Multiple {} references to parameter '{}' found. A parameter may only be referenced once.",
                         ids::AutomationParameter.toString(), users.front()->targetPath)));
    if (! errors.empty())
        return errors;

    for (const auto& [keyOf, label, property] : { std::tuple { &AutomationParameterRecord::name, "Name", "name" },
                                                  std::tuple { &AutomationParameterRecord::id, "ID", "id" } })
        reportShared (findShared (records, keyOf), keyOf, label, property, errors);
    return errors;
}
} // namespace tolvin
