#include "net/network_errors.h"

#include <gtest/gtest.h>

namespace tolvin
{
TEST (NetworkErrors, MakeCancelledErrorIsValueOneOfCancellation)
{
    EXPECT_EQ (makeCancelledError(), std::error_code (1, httpCancellationCategory()));
}
} // namespace tolvin
