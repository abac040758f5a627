/*
 * Checks launching by letting real child processes report what they were given. A small shell
 * script stands in for the program or the desktop opener and writes its arguments to a file, which
 * the test waits for and compares with what it passed. Arguments full of shell syntax show that no
 * shell interprets them on the way. Refused launches are judged by the returned error number
 * alone, where an empty optional means success.
 */
#include "foundation/launch_file.h"

#include "tests/support/message_thread.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

namespace
{
using tolvin::test::TempFolder;

// An upper limit for a slow machine; the wait is over once the recorder's file appears.
constexpr auto launchTimeout = std::chrono::seconds (20);

// A program that writes each argument it receives on a line of its own into
// "received", renamed into place when complete.
juce::File writeArgumentRecorder (const juce::File& folder, const juce::String& name)
{
    const auto script = folder.getChildFile (name);
    // The mv command has an absolute path because PATH may hold nothing but the opener's folder,
    // while the other commands are built into the shell. The final rename means that a file named
    // "received" is always complete. No byte order mark may be written, as "#!" has to be the
    // first two bytes.
    script.replaceWithText ("#!/bin/sh\n"
                            "out=\""
                                + folder.getFullPathName()
                                + "/received\"\n"
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$out.part\"\n"
                                  "/bin/mv \"$out.part\" \"$out\"\n",
                            false, false, "\n");
    script.setExecutePermission (true);
    return script;
}

// An argument recorder named "xdg-open", alone on PATH while this lives.
struct RecordingDesktopOpener
{
    // binFolder runs first and makes the script, then PATH is replaced. It is static because it is
    // called while the object is still being built.
    explicit RecordingDesktopOpener (const TempFolder& temp) : path ("PATH", binFolder (temp).toStdString()) {}

    static juce::String binFolder (const TempFolder& temp)
    {
        const auto bin = temp / "bin";
        bin.createDirectory();
        // The script is made relative to the temporary folder itself, so "received" lands there
        // and not in bin, where the waiting code would miss it.
        writeArgumentRecorder (temp.get(), "bin/xdg-open");
        return bin.getFullPathName();
    }

    tolvin::test::ScopedEnvironmentVariable path;
};

juce::StringArray waitForReceivedArguments (const juce::File& folder)
{
    const auto received = folder.getChildFile ("received");
    // Returns a readable text on timeout, so the caller's comparison fails with a clear message.
    if (! tolvin::test::pumpMessagesUntil ([&] { return received.existsAsFile(); }, launchTimeout))
        return { "(nothing received)" };

    juce::StringArray lines;
    received.readLines (lines);
    // False drops only lines without any characters and keeps lines of blanks. An empty argument
    // would vanish as well, so it cannot be tested this way.
    lines.removeEmptyStrings (false);
    return lines;
}

TEST (LaunchFile, PassesEveryArgumentUnchangedWithoutAShell)
{
    TempFolder temp;
    const auto program = writeArgumentRecorder (temp.get(), "record-arguments");
    const auto marker = temp / "injected";
    juce::StringArray arguments;
    // Each entry would do something else in a shell: run touch, split at the space, lose its
    // quotes or delete the folder.
    arguments.addArray ({ "; touch " + marker.getFullPathName(), "$(touch " + marker.getFullPathName() + ")",
                          "`touch " + marker.getFullPathName() + "`", "two words", "\"quoted\"",
                          "| rm -rf " + temp.get().getFullPathName() });

    EXPECT_EQ (tolvin::launchFile (program, arguments), std::nullopt);

    EXPECT_EQ (waitForReceivedArguments (temp.get()), arguments);
    // Checked after the arguments have arrived, because a launch can return before the child has
    // run and the marker would then be absent too early to mean anything.
    EXPECT_FALSE (marker.exists());
}

TEST (LaunchFile, OpensADocumentWithTheDesktopOpener)
{
    TempFolder temp;
    const RecordingDesktopOpener opener (temp);

    const auto document = temp / "manual; rm x.pdf";
    ASSERT_TRUE (document.replaceWithText ("%PDF"));

    // The document is handed over alone: the extra argument must not reach the opener. The
    // semicolon and spaces in the file name must not split it.
    EXPECT_EQ (tolvin::launchFile (document, { "ignored" }), std::nullopt);
    EXPECT_EQ (waitForReceivedArguments (temp.get()), juce::StringArray (document.getFullPathName()));
}

TEST (LaunchUrl, HandsTheUrlToTheDesktopOpenerAsOneArgument)
{
    TempFolder temp;
    const RecordingDesktopOpener opener (temp);
    const auto marker = temp / "injected";
    const auto url = "https://example.com/a b?q=\"x\"&r=$(touch " + marker.getFullPathName() + ")`touch "
                     + marker.getFullPathName() + "`";

    EXPECT_EQ (tolvin::launchUrl (url), std::nullopt);
    // The text arrives exactly as given, with its space and quotes neither escaped nor encoded.
    EXPECT_EQ (waitForReceivedArguments (temp.get()), juce::StringArray (url));
    EXPECT_FALSE (marker.exists());
}

TEST (LaunchUrl, AnEmptyTextOrAnOptionIsRefused)
{
    // A text that starts with a dash would be taken by the opener as an option and not as an
    // address. No recorder is set up, as nothing may be started.
    for (const auto* url : { "", "--help", "-x" })
        EXPECT_EQ (tolvin::launchUrl (url), EINVAL) << url;
}

TEST (LaunchFile, AMissingFileOrAFolderIsNotFoundAtOnce)
{
    TempFolder temp;
    // An empty path, a missing file and an existing folder share one error, returned by the call
    // itself with no child to wait for.
    for (const auto& file : { juce::File(), temp / "missing", temp.get() })
        EXPECT_EQ (tolvin::launchFile (file, {}), ENOENT) << file.getFullPathName();
}
} // namespace
