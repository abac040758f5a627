#pragma once

#include "foundation/project_resources.h"
#include "foundation/resource_finder.h"
#include "foundation/worker_thread_pool.h"

namespace tolvin::test
{
/** Project resources over a finder of the embedded resources only and a
    worker of its own, for code that needs resources but loads none. */
struct ProjectResourcesFixture
{
    ResourceFinder finder { {}, true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };
};
} // namespace tolvin::test
