/*
 * Turns a picture's name and URL into a file below the "images" folder and carries the result back
 * to the message thread. A single relative path serves as both the download's destination and the
 * callback's argument, so the file on disk and the path the caller loads agree.
 */
#include "app/vesk_images_downloader.h"

#include "foundation/async_call.h"
#include "foundation/file_helpers.h"

#include <utility>
#include <variant>

namespace tolvin
{
namespace
{
    constexpr const char* imagesFolderName = "images";
} // namespace

VeskImagesDownloader::VeskImagesDownloader (FileDownloader& fileDownloader, juce::File productTemporaryFolder)
    : downloader (fileDownloader), folder (std::move (productTemporaryFolder))
{
    createDirectoryRecursively (folder.getChildFile (imagesFolderName));
}

juce::String VeskImagesDownloader::relativePathOf (const juce::String& name)
{
    // A name that safePathComponent leaves as "piano" gives "images/piano_thumb"; no file
    // extension is added.
    return juce::String (imagesFolderName) + "/" + safePathComponent (name) + "_thumb";
}

void VeskImagesDownloader::download (const juce::String& name, const CurlUrl& url, Callback callback)
{
    if (! callback)
        return;

    auto relativePath = relativePathOf (name);
    FileDownloader::Request request;
    request.url = url;
    request.destination = folder.getChildFile (relativePath);
    request.keepRecord = true;
    // The downloader calls back on its own thread; the picture's user lives on the message thread.
    request.onComplete = [relativePath = std::move (relativePath),
                          callback = std::move (callback)] (FileDownloader::Result result) mutable
    {
        // Path and callback are moved on from one lambda to the next, which is why both are
        // mutable and why onComplete is good for a single call.
        callAsync (
            [relativePath = std::move (relativePath), callback = std::move (callback), result]() mutable
            {
                if (std::holds_alternative<FileDownloader::Outcome> (result))
                    callback (relativePath);
            });
    };
    downloader.download (std::move (request), true);
}
} // namespace tolvin
