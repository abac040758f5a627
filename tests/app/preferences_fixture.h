#pragma once

#include "foundation/logging.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tolvin::test
{
/** Every folder the preferences use moved into a temporary folder (per-user
    data "local", machine-wide data "common", "documents", "music"), with the
    "general" log recorded as "level: text" lines. */
class PreferencesFolders : public ::testing::Test
{
protected:
    std::string path (const char* relative) const { return (temp / relative).getFullPathName().toStdString(); }

    /** The per-user and machine-wide "apps" files of a bundle. */
    juce::File userFile (const char* bundle) const
    {
        return temp / ("local/Tolvin/apps/" + juce::String (bundle) + ".json");
    }
    juce::File commonFile (const char* bundle) const
    {
        return temp / ("common/Tolvin/apps/" + juce::String (bundle) + ".json");
    }

    /** Writes the text, making the folders. */
    static void write (const juce::File& file, const std::string& text)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.c_str())));
    }

    /** The file's text, or "(none)" when there is no file. */
    static std::string read (const juce::File& file)
    {
        return file.existsAsFile() ? file.loadFileAsString().toStdString() : "(none)";
    }

    /** The recorded "general" log lines as "info: text", "warning: text" ..., and forgets them. */
    std::vector<std::string> takeLog() { return takeLines (log); }

    /** The lines a capture recorded as "info: text", "warning: text" ..., and forgets them. */
    static std::vector<std::string> takeLines (LogCapture& capture)
    {
        std::vector<std::string> lines;
        for (const auto& line : capture.lines())
            lines.push_back (std::string (spdlog::level::to_string_view (line.level).data()) + ": " + line.text);
        capture.clear();
        return lines;
    }

    TempFolder temp;
    ScopedEnvironmentVariable home { "HOME", path ("home") };
    ScopedEnvironmentVariable xdgData { "XDG_DATA_HOME", std::nullopt };
    ScopedEnvironmentVariable local { "TOLVIN_LOCAL_APP_DATA_DIR", path ("local") };
    ScopedEnvironmentVariable common { "TOLVIN_COMMON_APP_DATA_DIR", path ("common") };
    ScopedEnvironmentVariable documents { "TOLVIN_DOCUMENTS_DIR", path ("documents") };
    ScopedEnvironmentVariable music { "TOLVIN_MUSIC_DIR", path ("music") };
    LogCapture log { getGeneralLogger() };
};
} // namespace tolvin::test
