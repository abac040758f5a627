#pragma once

#include "tests/support/standin.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvin::test
{
/** Keeps only the content files of the sample's Aurora Keys in the stand-in's
    catalogue, so installing it needs no helper. */
inline void dropAuroraInstaller (const Standin& standin)
{
    const auto file = standin.dataFolder().getChildFile ("catalogue.json");
    auto catalogue = nlohmann::json::parse (file.loadFileAsString().toStdString());
    auto& artifacts = catalogue["owned"][0]["artifacts"];
    artifacts.erase (std::remove_if (artifacts.begin(), artifacts.end(),
                                     [] (const nlohmann::json& artifact)
                                     { return artifact.value ("is_executable", false); }),
                     artifacts.end());
    ASSERT_TRUE (file.replaceWithText (catalogue.dump()));
}
} // namespace tolvin::test
