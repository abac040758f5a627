#pragma once

#include "gui/component_image.h"

namespace tolvin
{
/** Requests the path's image at the size it is stored at, for pictures that
    are drawn scaled by their own rules rather than fitted to the component.
    A first request at a single pixel finds the stored size, a second fetches
    the image at it; a later request or release supersedes both. An empty
    path releases the image at once. onLoaded runs on the message thread once
    the image (or its absence) is taken, while the component and the record
    live; for an empty path it runs before this returns. */
void loadNaturalSizeImage (ComponentImage& image, juce::Component& component, const juce::String& path,
                           ImageLoadedCallback onLoaded);
} // namespace tolvin
