/*
 * Expands one contract case into one for each layout, and a table of node types into such cases.
 * makeNodeContractCases wraps each type in a bare case and passes it to inEveryLayout, which makes
 * a copy for each entry of everyLayout. describe builds the text that PrintTo writes.
 */
#include "tests/support/engine/node_contract_case.h"

namespace tolvin::test
{
namespace
{
    // A layout missing here gets no case, so a new enumerator belongs in this list as well as in
    // the switch below.
    constexpr ContractLayout everyLayout[] { ContractLayout::mono, ContractLayout::stereo,
                                             ContractLayout::monoMainStereoOthers,
                                             ContractLayout::stereoMainMonoOthers };

    const char* describe (ContractLayout layout)
    {
        switch (layout)
        {
            case ContractLayout::mono: return "mono";
            case ContractLayout::stereo: return "stereo";
            case ContractLayout::monoMainStereoOthers: return "mono main, stereo others";
            case ContractLayout::stereoMainMonoOthers: return "stereo main, mono others";
        }
        return "";
    }
} // namespace

std::string describe (const NodeContractCase& contractCase)
{
    std::string text (contractCase.type.name);
    if (! contractCase.configuration.empty())
        text += ", " + contractCase.configuration;
    return text + " (" + describe (contractCase.layout) + ")";
}

void PrintTo (const NodeContractCase& contractCase, std::ostream* stream)
{
    *stream << describe (contractCase);
}

std::vector<NodeContractCase> inEveryLayout (const NodeContractCase& contractCase)
{
    std::vector<NodeContractCase> cases;
    for (const auto layout : everyLayout)
    {
        // Only the layout is replaced in the copy, so whatever layout the caller's case had is
        // ignored.
        auto inLayout = contractCase;
        inLayout.layout = layout;
        cases.push_back (std::move (inLayout));
    }
    return cases;
}

std::vector<NodeContractCase> makeNodeContractCases (std::span<const NodeType> table,
                                                     const NodeContractFactory& factory)
{
    std::vector<NodeContractCase> cases;
    // The mono passed here is overwritten in inEveryLayout. Cases stay grouped by type: two types
    // give eight cases, the first type's four first.
    for (const auto& type : table)
        for (auto& inLayout : inEveryLayout (NodeContractCase (type, ContractLayout::mono, factory)))
            cases.push_back (std::move (inLayout));
    return cases;
}
} // namespace tolvin::test
