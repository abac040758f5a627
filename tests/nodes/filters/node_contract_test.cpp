/*
 * Runs the shared NodeContract tests over the filter library's table of node types, with the nodes
 * and their resource builders made by AudioNodeFactory.
 */
#include "nodes/factory/audio_node_factory.h"
#include "nodes/filters/filters_node_types.h"
#include "tests/support/engine/node_contract.h"

namespace
{
using namespace tolvin;
using test::NodeContract;

INSTANTIATE_TEST_SUITE_P (
    Filters, NodeContract,
    ::testing::ValuesIn (test::makeNodeContractCases (filtersNodeTypes, { &AudioNodeFactory::create,
                                                                          &AudioNodeFactory::makeResourceBuilders })),
    test::nodeContractCaseName);
} // namespace
