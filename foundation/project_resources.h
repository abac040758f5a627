#pragma once

#include "foundation/font_cache.h"
#include "foundation/image_cache.h"
#include "foundation/sample_accessor.h"
#include "foundation/unique_function.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tolvin
{
/** The project's resource caches behind one object: GUI components and
    processing nodes reach images, fonts and samples only through it, and it
    must outlive every node made with it. Built, used and destroyed on the
    message thread, except where a member says otherwise. */
class ProjectResources
{
public:
    using ImageCallback = UniqueFunction<void (std::optional<ResampledImageData>)>;

    /** The finder and worker are the project's and must outlive the
        resources. Without a factory no sample accessor is built. */
    ProjectResources (ResourceFinder& finder, Worker& worker, SampleAccessorFactory sampleAccessorFactory = {});
    ~ProjectResources();

    /** Delivers the image at the request's size on the message thread while
        the request's owner lives; nothing happens for an empty path or
        callback. A failure delivers nothing and is logged when the owner
        still wants the image. */
    void getImageAsync (ResampledImageRequest request, ImageCallback callback);

    /** Image requests whose load is under way. Any thread. */
    std::size_t getNumPendingImageRequests() const;

    /** A font of the typeface in the font file at the path (JUCE's default
        typeface when it cannot be loaded) with the request's settings; the
        request's own typeface is replaced. Any thread. */
    juce::Font getFont (const juce::String& typefacePath, FontRequest request);

    /** Rebuilds the sample accessor over the tree's child named "audio". */
    void attachAudioTree (const DataTree& projectTree);

private:
    class Pimpl;
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ProjectResources)
};
} // namespace tolvin
