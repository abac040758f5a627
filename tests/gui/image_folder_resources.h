#pragma once

#include "foundation/directory_resource_container.h"
#include "foundation/project_resources.h"
#include "foundation/worker_thread_pool.h"
#include "tests/support/temp_folder.h"

#include <juce_graphics/juce_graphics.h>

namespace tolvin::test
{
/** Project resources over a temporary folder that the test fills with PNG
    files, loaded on a worker of their own. */
struct ImageFolderResources
{
    /** Writes a PNG of the size, filled with one opaque colour, under the name. */
    void addPng (const juce::String& name, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        const auto file = folder / name;
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    TempFolder folder;
    ResourceFinder finder { containers (folder.get()), true };
    WorkerThreadPool worker { 1 };
    ProjectResources resources { finder, worker };

private:
    static ResourceContainerList containers (const juce::File& root)
    {
        ResourceContainerList list;
        list.push_back (std::make_unique<DirectoryResourceContainer> (root, "factory"));
        return list;
    }
};
} // namespace tolvin::test
