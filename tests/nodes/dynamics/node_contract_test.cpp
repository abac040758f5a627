/*
 * Runs the NodeContract tests on the dynamics nodes, with cases built from dynamicsNodeTypes and
 * the factory's two functions for creating nodes and resource builders.
 */
#include "nodes/dynamics/dynamics_node_types.h"
#include "nodes/factory/audio_node_factory.h"
#include "tests/support/engine/node_contract.h"

namespace
{
using namespace tolvin;
using test::NodeContract;

INSTANTIATE_TEST_SUITE_P (
    Dynamics, NodeContract,
    ::testing::ValuesIn (test::makeNodeContractCases (dynamicsNodeTypes, { &AudioNodeFactory::create,
                                                                           &AudioNodeFactory::makeResourceBuilders })),
    test::nodeContractCaseName);
} // namespace
