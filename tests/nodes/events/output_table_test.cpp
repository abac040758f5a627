/*
 * Runs expectOutputs on each row that a table instantiates NodeOutputs with.
 */
#include "tests/nodes/events/output_table.h"

namespace
{
using tolvin::test::NodeOutputs;

TEST_P (NodeOutputs, GiveTheirNumbersMonoAndStereoInEveryBlockSplit)
{
    tolvin::test::expectOutputs (GetParam());
}
} // namespace
