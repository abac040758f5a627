/*
 * Loads an image at its stored size in two asynchronous steps: a tiny probe reveals the source
 * dimensions, then the real request asks for exactly those. A request number taken at the start
 * tells whether the probe's answer is still wanted.
 */
#include "gui/natural_size_image.h"

namespace tolvin
{
namespace
{
    // The size that the probing request asks for: the cheapest to resample to.
    constexpr int probeSide = 1;
} // namespace

void loadNaturalSizeImage (ComponentImage& image, juce::Component& component, const juce::String& path,
                           ImageLoadedCallback onLoaded)
{
    // Counted up before the empty-path check, so that clearing the path also outdates a probe
    // still under way.
    const auto request = ++image.latestRequest;
    if (path.isEmpty())
    {
        image.release();
        onLoaded();
        return;
    }

    image.resources.getImageAsync ({ { path, {} }, &component, probeSide, probeSide },
                                   [target = juce::WeakReference<ComponentImage> (&image),
                                    owner = juce::WeakReference<juce::Component> (&component), request, path,
                                    onLoaded = std::move (onLoaded)] (std::optional<ResampledImageData> probe) mutable
                                   {
                                       auto* live = target.get();
                                       // The component or the record may be gone by the time the
                                       // probe answers, hence the weak references. If request 5
                                       // has started meanwhile, the answer to request 4 ends here
                                       // without calling onLoaded.
                                       if (live == nullptr || owner == nullptr || live->latestRequest != request)
                                           return;

                                       // Without a probe result there is no size to ask for; the
                                       // old image is dropped and the caller is still told.
                                       if (! probe)
                                       {
                                           live->release();
                                           onLoaded();
                                           return;
                                       }
                                       requestComponentImage (*live, *owner, path, probe->sourceWidth,
                                                              probe->sourceHeight, false, std::move (onLoaded));
                                   });
}
} // namespace tolvin
