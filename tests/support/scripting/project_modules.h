#pragma once

#include "foundation/resource_finder.h"
#include "scripting/resource_module_source.h"

namespace tolvin::test
{
/** The project's own Lua modules (resources/tolvin/...), embedded into the test
    program, found as the runtime finds them. */
struct ProjectModules
{
    ResourceFinder finder { {}, true };
    ResourceModuleSource source { finder };
};
} // namespace tolvin::test
