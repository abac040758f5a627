/*
 * Turns a tree of automation declarations into nested group and parameter records, or into a list
 * of error texts, without changing either input tree. Control enters at parseAutomationTree, which
 * starts the recursion at the root group; parseAutomationGroup sorts the children by type, hands
 * parameters to parseAutomationParameter and calls itself for subgroups. A parameter stops at its
 * first error, while a group goes on and gathers the errors of its children, so one run can report
 * many. The result is all or nothing: one error anywhere means that no record reaches the caller.
 * Duplicates are looked for last, because that needs the complete tree.
 */
#include "engine/automation_declarations.h"

#include "engine/host_parameter_names.h"
#include "foundation/identifiers.h"
#include "foundation/logging.h"

namespace tolvin
{
namespace
{
    const juce::String rootGroupName { "Root Group" };
    const juce::String rootGroupPath { "(Root Group)" };
    // The binding pass marks unused host subgroups with this same name, so a declared group called
    // "-" could not be told apart from a free one.
    const juce::String reservedGroupName { "-" };

    bool isNonEmptyText (const juce::var& value)
    {
        return value.isString() && value.toString().isNotEmpty();
    }

    /** The property's value, or null when the object does not have it. */
    const juce::var* findProperty (const DataTree& tree, const juce::Identifier& name)
    {
        return tree.hasProperty (name) ? &tree.getProperty (name) : nullptr;
    }

    /** How the first messages of a parameter name it, before its name is known. */
    juce::String describeParameter (const DataTree& parameter, const juce::String& groupPath)
    {
        // The most telling description that is usable wins: the declared name, then the target
        // path, then the enclosing group's path. Values that are not text or are empty are passed
        // over here and left for the parser to refuse.
        if (const auto& name = parameter.getProperty (ids::name); isNonEmptyText (name))
            return "'" + name.toString() + "'";
        if (const auto& target = parameter.getProperty (ids::parameter); isNonEmptyText (target))
            return "with target '" + target.toString() + "'";
        return "in group '" + groupPath + "'";
    }

    juce::String nonEmptyTextError (const juce::String& description, const juce::Identifier& property,
                                    const juce::var& value)
    {
        return juce::String (
            fmt::format ("Automation parameter {} has an invalid '{}'.\nExpected a non-empty string, got '{}'",
                         description, property.toString(), value.toString()));
    }

    /** The subgroup's name, or the error that refuses it. */
    std::variant<juce::String, juce::String> readSubgroupName (const DataTree& subgroup, const juce::String& parentPath)
    {
        const auto group = ids::AutomationGroup.toString();
        const auto* name = findProperty (subgroup, ids::name);
        // A missing name and one of another type share this error; only the printed value differs,
        // "nil" standing for the missing one. Text that is empty or reserved gets its own reason
        // below.
        if (name == nullptr || ! name->isString())
            return std::variant<juce::String, juce::String> (
                std::in_place_index<1>,
                juce::String (fmt::format (
                    "Invalid {} property within subgroup of '{}' {}. Expected a string, found {}", ids::name.toString(),
                    parentPath, group, name == nullptr ? juce::String ("nil") : name->toString())));

        const auto text = name->toString();
        juce::String reason;
        if (text.isEmpty())
            reason = "Group has no name.";
        else if (text == reservedGroupName)
            reason = "'" + text + "' is a reserved group name.";
        else
            return std::variant<juce::String, juce::String> (std::in_place_index<0>, text);

        return std::variant<juce::String, juce::String> (
            std::in_place_index<1>, juce::String (fmt::format ("Invalid {} property for subgroup of '{}' {}. {}",
                                                               ids::name.toString(), parentPath, group, reason)));
    }
} // namespace

DataTree findObjectByPath (const DataTree& tree, const juce::String& path)
{
    auto current = tree;
    auto rest = path;
    // For "filter.cutoff" the first round finds the child "filter" and leaves "cutoff"; the second
    // finds no dot and returns that child of "filter". If a part before the last is not found,
    // current becomes null, the loop ends and a null tree is returned.
    while (current.isValid())
    {
        const auto dot = rest.indexOfChar ('.');
        const auto part = dot < 0 ? rest : rest.substring (0, dot);
        const auto child = current.getChildWithProperty (ids::objectName, part);
        if (dot < 0)
            return child;
        current = child;
        rest = rest.substring (dot + 1);
    }
    return {};
}

// The checks run in a fixed order, since later ones use earlier results: the target must be
// resolved before a name can be inferred, and the name must be known before it can serve as the
// default id.
AutomationParameterParse parseAutomationParameter (const DataTree& audioTree, const DataTree& parameter,
                                                   const juce::String& groupPath)
{
    const auto fail = [] (juce::String text)
    { return AutomationParameterParse (std::in_place_index<1>, std::move (text)); };
    const auto description = describeParameter (parameter, groupPath);

    // A parameter may leave its name out, but one that is present must be non-empty text; it is
    // not replaced by the inferred name when it is unusable.
    const auto* declaredName = findProperty (parameter, ids::name);
    if (declaredName != nullptr && ! isNonEmptyText (*declaredName))
        return fail (nonEmptyTextError (description, ids::name, *declaredName));

    const auto& targetPathValue = parameter.getProperty (ids::parameter);
    if (! isNonEmptyText (targetPathValue))
        return fail (juce::String (
            fmt::format ("Automation parameter {} has an invalid '{}' target.\nExpected a non-empty string, got '{}'",
                         description, ids::parameter.toString(), targetPathValue.toString())));
    const auto targetPath = targetPathValue.toString();

    const auto target = findObjectByPath (audioTree, targetPath);
    if (! target.isValid())
        return fail (juce::String (
            fmt::format ("Automation parameter {} has a missing target parameter.\nPath not found: 'app.audio.{}'",
                         description, targetPath)));

    // Finding an object is not enough: a path that stops at a container is refused here, so a
    // record's target is a number or a choice parameter.
    if (const auto type = target.getType(); type != ids::NumberParameter && type != ids::ChoiceParameter)
        return fail (juce::String (fmt::format (
            "Automation parameter {} has an invalid target parameter '{}'.\nExpected a parameter-like object, got '{}'",
            description, targetPath, type.toString())));

    // The target's own name is checked even when the declaration has a name that will be used in
    // its place.
    const auto* targetName = findProperty (target, ids::name);
    if (targetName != nullptr && ! isNonEmptyText (*targetName))
        return fail (juce::String (fmt::format (
            "Automation parameter {} has a target with an invalid name.\nExpected a non-empty string, got '{}'",
            description, targetName->toString())));

    // The declared name comes first, then the target's name, then its object name. With neither
    // name present, a target path of "filter.cutoff" gives the name "cutoff".
    const auto name = declaredName != nullptr ? declaredName->toString()
                      : targetName != nullptr ? targetName->toString()
                                              : target.getProperty (ids::objectName).toString();
    if (const auto reason = checkParameterName (name))
        return fail (juce::String (
            fmt::format ("Automation parameter with target '{}' has an invalid inferred name '{}'.\nReason: {}",
                         targetPath, name, *reason)));

    const auto namedDescription = "'" + name + "'";
    // The id starts as the bare name, without the group's idPrefix. Equal names in different
    // groups therefore also give equal default ids, which the duplicate check over the whole tree
    // reports.
    auto id = name;
    if (const auto* declaredId = findProperty (parameter, ids::id))
    {
        if (! isNonEmptyText (*declaredId))
            return fail (nonEmptyTextError (namedDescription, ids::id, *declaredId));
        id = declaredId->toString();
    }
    // This also covers an id taken over from the name, so a name that passed its own check can
    // still be refused here as an id.
    if (const auto reason = checkParameterId (id))
        return fail (juce::String (fmt::format ("Automation parameter {}  has an invalid '{}'.\nReason: {}",
                                                namedDescription, ids::id.toString(), *reason)));

    // An undeclared version counts as 0.0.0.0. A declared one must be text: a number such as 1.2
    // is refused before any parsing, and text that does not parse is an error, not a fallback to
    // zero.
    Version version { 0, 0, 0, 0 };
    if (const auto* declaredVersion = findProperty (parameter, ids::version))
    {
        if (! declaredVersion->isString())
            return fail (nonEmptyTextError (namedDescription, ids::version, *declaredVersion));
        const auto text = declaredVersion->toString();
        const auto parsed = Version::fromString (text.toStdString());
        if (! parsed)
            return fail (juce::String (
                fmt::format ("Automation parameter {} has an invalid '{}'.\nMust be in N.N.N.N format, got: '{}'",
                             namedDescription, ids::version.toString(), text)));
        version = *parsed;
    }

    return AutomationParameterRecord { target, parameter, id, name, targetPath, version };
}

ParameterGroupParse parseAutomationGroup (const DataTree& audioTree, const DataTree& group,
                                          const juce::String& idPrefix, const juce::String& name,
                                          const juce::String& path)
{
    ParameterGroupRecord record { idPrefix, name, path, {}, {} };
    // Having no declarations is a success with an empty record, not an error.
    if (! group.isValid())
        return record;

    // Sorting first puts the errors of a group's own parameters before those of its subgroups,
    // while each kind keeps its declaration order.
    std::vector<DataTree> parameterObjects, groupObjects;
    for (int i = 0; i < group.getNumChildren(); ++i)
    {
        const auto child = group.getChild (i);
        if (child.getType() == ids::AutomationParameter)
            parameterObjects.push_back (child);
        else if (child.getType() == ids::AutomationGroup)
            groupObjects.push_back (child);
    }
    // A child of neither type is in neither list, so the sum falls short: three children with one
    // parameter and one group give 2 < 3. The group then fails with this single error, before any
    // of its children are parsed.
    if ((int)(parameterObjects.size() + groupObjects.size()) < group.getNumChildren())
        return AutomationErrors { juce::String (
            fmt::format ("Unexpected child object type in '{}'. All child objects should be type {} or {}", path,
                         ids::AutomationParameter.toString(), ids::AutomationGroup.toString())) };

    AutomationErrors errors;
    for (const auto& child : parameterObjects)
    {
        auto parsed = parseAutomationParameter (audioTree, child, path);
        if (auto* parameter = std::get_if<AutomationParameterRecord> (&parsed))
            record.parameters.push_back (std::move (*parameter));
        else
            errors.push_back (std::get<juce::String> (parsed));
    }

    for (const auto& child : groupObjects)
    {
        // A subgroup with a refused name is skipped whole, because its prefix and path could not
        // be formed; errors inside it stay unreported until the name is mended.
        const auto subgroupName = readSubgroupName (child, path);
        if (subgroupName.index() == 1)
        {
            errors.push_back (std::get<1> (subgroupName));
            continue;
        }
        const auto& subName = std::get<0> (subgroupName);
        // Prefix and path grow by one step per level: "Osc" inside the top-level group "Synth"
        // gets the prefix "Synth_Osc_" and the path "(Root Group)/Synth/Osc".
        auto parsed = parseAutomationGroup (audioTree, child, idPrefix + subName + "_", subName, path + "/" + subName);
        if (auto* subgroup = std::get_if<ParameterGroupRecord> (&parsed))
            record.subgroups.push_back (std::move (*subgroup));
        else
            for (auto& error : std::get<AutomationErrors> (parsed))
                errors.push_back (std::move (error));
    }

    // Records of children that did parse are dropped as soon as there is one error, so callers
    // never receive a partial group.
    if (! errors.empty())
        return errors;
    return record;
}

ParameterGroupParse parseAutomationTree (const DataTree& audioTree, const DataTree& automationTree)
{
    // The root's name goes into neither the prefix nor the ids; the prefixes start with the
    // top-level groups.
    auto parsed = parseAutomationGroup (audioTree, automationTree, {}, rootGroupName, rootGroupPath);
    // Duplicates are searched for across all groups at once, so this belongs here and not in the
    // recursive group parser, which sees one branch at a time.
    if (const auto* root = std::get_if<ParameterGroupRecord> (&parsed))
        if (auto errors = checkDuplicateReferences (*root); ! errors.empty())
            return errors;
    return parsed;
}
} // namespace tolvin
