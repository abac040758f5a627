#pragma once

#include "tests/support/case_name.h"
#include "tests/support/engine/node_contract_check.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvin::test
{
/** The contract over one family's node types: instantiate it with
    INSTANTIATE_TEST_SUITE_P (Family, NodeContract, ValuesIn (makeNodeContractCases (table)), nodeContractCaseName). */
class NodeContract : public ::testing::TestWithParam<NodeContractCase>
{
};

/** The case's description in the letters and digits test names allow
    ("SVF::MultiModeFilter (mono)" gives "SVFMultiModeFilter_mono"). */
inline std::string nodeContractCaseName (const ::testing::TestParamInfo<NodeContractCase>& info)
{
    return caseName (describe (info.param));
}

TEST_P (NodeContract, Holds)
{
    if (! isLayoutMeaningful (GetParam()))
        GTEST_SKIP() << "the node has no audio input besides its main one";
    EXPECT_EQ (checkNodeContract (GetParam()), "");
}
} // namespace tolvin::test
