/*
 * Reads the *.lua files found recursively below TOLVIN_RESOURCES_DIR into a MemoryModuleSource,
 * each text keyed by its path relative to that folder, without the folder's own name.
 */
#include "tests/scripting/project_modules.h"

#include <juce_core/juce_core.h>

namespace tolvin::test
{
MemoryModuleSource projectModules()
{
    const juce::File resources (TOLVIN_RESOURCES_DIR);
    MemoryModuleSource modules;
    for (const auto& entry : juce::RangedDirectoryIterator (resources, true, "*.lua", juce::File::findFiles))
        modules.files[entry.getFile().getRelativePathFrom (resources).toStdString()] =
            entry.getFile().loadFileAsString().toStdString();
    return modules;
}
} // namespace tolvin::test
