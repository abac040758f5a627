#pragma once

#include "app/library_products.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "net/file_downloader.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/standin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>

namespace tolvin::test
{
/** Rewrites the stand-in's catalogue.json through the edit; the stand-in reads
    it again for every request. */
inline void editCatalogue (const Standin& standin, const std::function<void (nlohmann::json&)>& edit)
{
    const auto file = standin.dataFolder().getChildFile ("catalogue.json");
    auto catalogue = nlohmann::json::parse (file.loadFileAsString().toStdString());
    edit (catalogue);
    ASSERT_TRUE (file.replaceWithText (catalogue.dump()));
}

/** Keeps only the content files of Aurora Keys in the catalogue, so installing it needs no helper. */
inline void dropAuroraInstaller (const Standin& standin)
{
    editCatalogue (standin,
                   [] (nlohmann::json& catalogue)
                   {
                       auto& artifacts = catalogue["owned"][0]["artifacts"];
                       artifacts.erase (std::remove_if (artifacts.begin(), artifacts.end(),
                                                        [] (const nlohmann::json& artifact)
                                                        { return artifact.value ("is_executable", false); }),
                                        artifacts.end());
                   });
}

/** The program's library of the stand-in's sample (Aurora Keys, Nimbus Verb,
    Cirrus Pads) over an HTTP context that carries the stand-in's access token,
    with a downloader and a pool of its own. The sample's installers write below
    machineFolder; the downloads record is recordFile. Move the program's
    folders before making one. */
struct StandinLibrary : StandinHttp
{
    StandinLibrary (const juce::File& machineFolder, const juce::File& recordFile)
        : StandinHttp ({ .arguments = { "--machine-dir", machineFolder.getFullPathName().toStdString() } }),
          record (recordFile)
    {
        signInToApi();
        record.load();
    }

    /** Keeps only the content files of Aurora Keys in the catalogue, so installing it needs no helper. */
    void dropAuroraInstaller() const { test::dropAuroraInstaller (standin); }

    WorkerThreadPool pool { 2 };
    DownloadsRecord record;
    FileDownloader downloader { http, pool, record };
    LibraryProducts library { http, downloader, pool, juce::String (standin.api()) };
};
} // namespace tolvin::test
