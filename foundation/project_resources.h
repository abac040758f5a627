#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** The project's resource caches behind one object: GUI components and
    processing nodes reach images, fonts, samples, neural models and impulse
    responses only through it, and it must outlive every node made with it.
    The caches join it as they are built; until then it holds none, and the
    node factory only passes it on to the creators that need it. */
class ProjectResources
{
public:
    ProjectResources() = default;

private:
    JUCE_DECLARE_NON_COPYABLE (ProjectResources)
};
} // namespace tolvin
