#pragma once

#include "tests/scripting/memory_module_source.h"

namespace tolvin::test
{
/** The project's own Lua modules (resources/tolvin/...), read from the source
    tree into memory; tests may add or replace modules in files. */
MemoryModuleSource projectModules();
} // namespace tolvin::test
