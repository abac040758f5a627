#include "engine/automation_declarations.h"

#include "foundation/identifiers.h"
#include "foundation/logging.h"

#include <functional>
#include <map>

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

    /** The records of every key held by more than one record, keys in ascending order. */
    std::map<juce::String, RecordList>
    findShared (const RecordList& records, const std::function<juce::String (const AutomationParameterRecord&)>& key)
    {
        std::map<juce::String, RecordList> byKey;
        for (const auto* record : records)
            byKey[key (*record)].push_back (record);
        std::erase_if (byKey, [] (const auto& entry) { return entry.second.size() < 2; });
        return byKey;
    }

    /** One text per shared name or id, listing the targets that use it. */
    void reportShared (const std::map<juce::String, RecordList>& shared, const char* label, const char* property,
                       AutomationErrors& errors)
    {
        for (const auto& [key, users] : shared)
        {
            auto text = fmt::format ("{} '{}' used in multiple {}s. A {} may only be used once.", label, key,
                                     ids::AutomationParameter.toString(), property);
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
    for (const auto& [path, users] : findShared (records, &AutomationParameterRecord::targetPath))
        errors.push_back (juce::String (
            fmt::format ("Multiple {} references to parameter '{}' found. A parameter may only be referenced once.",
                         ids::AutomationParameter.toString(), path)));
    if (! errors.empty())
        return errors;

    reportShared (findShared (records, &AutomationParameterRecord::name), "Name", "name", errors);
    reportShared (findShared (records, &AutomationParameterRecord::id), "ID", "id", errors);
    return errors;
}
} // namespace tolvin
