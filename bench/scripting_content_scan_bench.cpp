// A content scan of 10,000 files in a folder container against the plainest walk
// that finds the same files: std::filesystem::recursive_directory_iterator with
// the same tests of the file name. Both run in alternating batches and report
// seconds per scan ("scan", "bare walk") and "ratio" (scan / bare walk; at or
// below 2 is the goal). Every file's name decides its type, so neither opens one.
#include "bench/batch_comparison.h"
#include "foundation/directory_resource_container.h"
#include "scripting/content_scan_job.h"

#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>

namespace
{
constexpr int folderCount = 100;
constexpr int filesPerFolder = 100;
constexpr std::array extensions { ".wav", ".mid", ".nam", ".ttf", ".flac" };

/** 10,000 small content files in 100 folders below the temporary folder, deleted afterwards. */
struct ContentFolder
{
    ContentFolder()
    {
        root.createDirectory();
        for (int f = 0; f < folderCount; ++f)
        {
            const auto sub = root.getChildFile ("folder" + juce::String (f));
            sub.createDirectory();
            for (int i = 0; i < filesPerFolder; ++i)
                sub.getChildFile ("file" + juce::String (i)
                                  + extensions[static_cast<std::size_t> (i) % extensions.size()])
                    .replaceWithText ("data");
        }
    }
    ~ContentFolder() { root.deleteRecursively(); }

    juce::File root =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("tolvin_scan_bench", "");
};

std::size_t bareWalk (const std::filesystem::path& root, const tolvin::AudioFileData::Formats& formats)
{
    std::size_t found = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (root))
        if (entry.is_regular_file()
            && tolvin::getContentTypeByName (formats,
                                             juce::String (entry.path().lexically_relative (root).generic_string())))
            ++found;
    return found;
}

void ScanOfTenThousandFiles (benchmark::State& state)
{
    const ContentFolder content;
    tolvin::ResourceContainerList containers;
    containers.push_back (std::make_unique<tolvin::DirectoryResourceContainer> (content.root, "user"));
    const tolvin::ResourceFinder finder (std::move (containers));
    // Both sides use the list that a scan would otherwise make afresh.
    const auto formats = tolvin::AudioFileData::Formats::get();
    const std::filesystem::path root (content.root.getFullPathName().toStdString());
    const std::atomic<bool> never { false };

    const auto expected = static_cast<std::size_t> (folderCount * filesPerFolder);
    if (bareWalk (root, *formats) != expected || tolvin::scanContent (finder, never)->back().items.size() != expected)
    {
        state.SkipWithError ("the two walks do not find every file");
        return;
    }
    tolvin::bench::compareInBatches (
        state, 1, "scan", [&] { benchmark::DoNotOptimize (tolvin::scanContent (finder, never)); }, "bare walk",
        [&] { benchmark::DoNotOptimize (bareWalk (root, *formats)); });
}
} // namespace

BENCHMARK (ScanOfTenThousandFiles)->Unit (benchmark::kMillisecond)->MinTime (2.0);
