#pragma once

#include "foundation/unique_function.h"
#include "net/curl_url.h"
#include "net/file_downloader.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Fetches the pictures the product lists show into the folder "images" of the
    product's temporary folder, and hands back each picture's path relative to
    that folder so the Lua interface can load it as a resource. The downloads
    record keeps every picture's entry, so a picture unchanged on the server is
    not fetched again by a later run. */
class VeskImagesDownloader
{
public:
    /** Receives the picture's relative path, "images/<name>_thumb"; message thread. */
    using Callback = UniqueFunction<void (juce::String)>;

    /** The downloader is borrowed and must outlive this object. Makes the folder
        "images" inside the product's temporary folder, with its parents; a
        failure shows later as failed downloads. */
    VeskImagesDownloader (FileDownloader& downloader, juce::File productTemporaryFolder);

    /** Asks for the picture of that name. The callback gets its relative path
        on the message thread once the file is in place (at once when it was
        already current), or when the downloader goes first; a failed download
        never calls it. An empty callback makes no request. Message thread. */
    void download (const juce::String& name, const CurlUrl& url, Callback callback);

    /** "images/" followed by the name made one plain path component and "_thumb",
        so a name from the server never leaves the folder. */
    static juce::String relativePathOf (const juce::String& name);

    VeskImagesDownloader (const VeskImagesDownloader&) = delete;
    VeskImagesDownloader& operator= (const VeskImagesDownloader&) = delete;

private:
    FileDownloader& downloader;
    const juce::File folder;
};
} // namespace tolvin
