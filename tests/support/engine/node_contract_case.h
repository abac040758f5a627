#pragma once

#include "engine/node_type_table.h"
#include "foundation/project_resources.h"

#include <chrono>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace tolvin::test
{
/** The layouts of a case's audio sources: the main input's, then every other audio input's. */
enum class ContractLayout
{
    mono,
    stereo,
    monoMainStereoOthers,
    stereoMainMonoOthers
};

/** What a bypassed block's main output must hold: the main input delayed by
    the reported latency (every type's rule), the same with the input's
    channels wrapped (a mono input on both channels of a stereo output),
    zeros (written or marked silent), or silence (marked silent). */
enum class BypassedOutput
{
    delayedInput,
    wrappedInput,
    zeros,
    silence
};

/** Where the contract's nodes come from: the factory whose creation
    function inner graphs are built with (null: inner nodes are never made),
    and what it installs into the project's resources (none when null). */
struct NodeContractFactory
{
    NodeFactoryFunction create = nullptr;
    ProjectResourceBuilders (*makeResourceBuilders)() = nullptr;
};

/** One node type under the contract, in one layout, with the tree it is made from. */
struct NodeContractCase
{
    /** A case of the type made from a tree holding only "nodeType". */
    explicit NodeContractCase (NodeType nodeType, ContractLayout sourceLayout = ContractLayout::mono,
                               NodeContractFactory nodeFactory = {})
        : type (nodeType), layout (sourceLayout), factory (nodeFactory)
    {
    }

    NodeType type;
    ContractLayout layout = ContractLayout::mono;
    NodeContractFactory factory;
    /** For a configured case: what it is ("inner filter"), and what it adds to
        the tree holding "nodeType" (settings, an inner graph, a script...). */
    std::string configuration;
    std::function<void (DataTree& tree)> buildTree;
    BypassedOutput bypassedOutput = BypassedOutput::delayedInput;
    /** The magnitude the outputs stay below under the noise that follows the
        NaN and infinite input; a type whose parameters may scale its input
        further (a linear gain up to 16e6) names its own bound. */
    float loudestAfterRecovery = 1e4f;
    /** Whether every events input receives, in place of the contract's
        pattern, a note on (note 60) at the first sample of every block, so
        that a note-driven node holds its note and sounds throughout. */
    bool holdsNote = false;
    /** A case still running after this long ends the test program, naming the case and the check. */
    std::chrono::milliseconds timeLimit { 10'000 };
};

/** "Type (layout)" or "Type, configuration (layout)", as failures name the case. */
std::string describe (const NodeContractCase& contractCase);

/** Names the case in test failures. */
void PrintTo (const NodeContractCase& contractCase, std::ostream* stream);

/** The case in every layout. */
std::vector<NodeContractCase> inEveryLayout (const NodeContractCase& contractCase);

/** Every type of a node type table in every layout, each made from a tree
    holding only "nodeType". */
std::vector<NodeContractCase> makeNodeContractCases (std::span<const NodeType> table,
                                                     const NodeContractFactory& factory = {});
} // namespace tolvin::test
