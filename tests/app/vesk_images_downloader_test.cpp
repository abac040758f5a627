#include "app/vesk_images_downloader.h"

#include "foundation/logging.h"
#include "foundation/worker_thread_pool.h"
#include "net/downloads_record.h"
#include "tests/support/log_capture.h"
#include "tests/support/message_thread.h"
#include "tests/support/net/running_http_context.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using test::StandinFault;

    /** What the callbacks of one picture request received. */
    struct Delivery
    {
        // A list rather than a single path, so that a callback made twice is noticed.
        std::vector<juce::String> paths;
        bool offMessageThread = false;
    };

    /** The file downloader and the images downloader of one run of the program,
        over a downloads record loaded afresh from its file. */
    struct ProgramRun
    {
        // The record is loaded before a test can ask for anything, so earlier downloads are known
        // from the start. The members are declared in the order they depend on each other, which
        // also destroys the images downloader first and the record last.
        ProgramRun (HttpContext& http, Worker& pool, const juce::File& recordFile, const juce::File& temporary)
            : record (recordFile), files (http, pool, record), images (files, temporary)
        {
            record.load();
        }

        DownloadsRecord record;
        FileDownloader files;
        VeskImagesDownloader images;
    };

    /** A product's temporary folder, pictures on the stand-in's file host and
        one run of the program over them, which a test may replace by a new one. */
    class ImagesAgainstStandin : public ::testing::Test
    {
    protected:
        ImagesAgainstStandin() { startRun(); }

        /** Ends the current run, if any, and starts a new one. */
        void startRun()
        {
            // The old run is gone before the new one loads the same record file, so two runs never
            // work on it at once. Passing the same folders again is what carries pictures and
            // record entries over.
            run.reset();
            run.emplace (net.http, pool, recordFolder / "downloads.json", temporary.get());
        }

        /** Serves the bytes as the file host's file of that name and returns its URL. */
        CurlUrl serve (const juce::String& name, const juce::String& bytes) const
        {
            // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that
            // returns a value.
            EXPECT_TRUE (served (name).getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE (served (name).replaceWithText (bytes));
            return CurlUrl (net.standin.files() + "/" + name.toStdString());
        }

        juce::File served (const juce::String& name) const
        {
            return net.standin.dataFolder().getChildFile ("files").getChildFile (name);
        }

        /** Asks for the picture; the result fills in as the callbacks come. */
        std::shared_ptr<Delivery> ask (const juce::String& name, const CurlUrl& url)
        {
            // The callback shares ownership of the delivery, so it may still arrive after the
            // downloaders are gone, as the cancellation test needs.
            auto delivery = std::make_shared<Delivery>();
            run->images.download (name, url,
                                  [delivery] (juce::String path)
                                  {
                                      delivery->offMessageThread |= ! juce::MessageManager::existsAndIsCurrentThread();
                                      delivery->paths.push_back (path);
                                  });
            return delivery;
        }

        /** Asks for the picture and returns the one path given back, empty when none came in time. */
        juce::String fetch (const juce::String& name, const CurlUrl& url)
        {
            const auto delivery = ask (name, url);
            EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! delivery->paths.empty(); }, replyLimit));
            EXPECT_FALSE (delivery->offMessageThread);
            return delivery->paths.empty() ? juce::String() : delivery->paths.front();
        }

        int requestsWith (const std::string& method) const
        {
            int count = 0;
            for (const auto& request : net.standin.requests())
                count += request.method == method ? 1 : 0;
            return count;
        }

        // Only an upper bound: a wait ends as soon as its condition holds.
        static constexpr std::chrono::seconds replyLimit { 60 };

        test::TempFolder temporary;
        test::TempFolder recordFolder;
        test::LogCapture log { getCloudLogger() };
        /** After the capture, so that it hears every line of the HTTP thread. */
        test::StandinHttp net;
        WorkerThreadPool pool { 2 };
        // Last, so that it is destroyed before the pool, the HTTP context and the folders it uses.
        std::optional<ProgramRun> run;
    };

    struct NameCase
    {
        const char* name;
        const char* relativePath;
    };

    // GoogleTest finds this by its name; without it a failing case would be printed as raw bytes.
    void PrintTo (const NameCase& nameCase, std::ostream* out)
    {
        *out << '"' << nameCase.name << '"';
    }

    class ImageName : public ImagesAgainstStandin, public ::testing::WithParamInterface<NameCase>
    {
    };

    // Separators in the name become underscores and "_thumb" is added, so "Drums/Kit" is stored as
    // "Drums_Kit_thumb" and "../../outside" cannot leave the folder. The name ".." alone has its
    // dots replaced too, which gives two underscores plus the one of "_thumb".
    TEST_P (ImageName, IsStoredInsideTheImagesFolderUnderThePathGivenBack)
    {
        const auto url = serve ("picture.png", "the picture's bytes");

        const auto path = fetch (GetParam().name, url);

        EXPECT_EQ (path, GetParam().relativePath);
        EXPECT_EQ (temporary.get().getChildFile (path).loadFileAsString(), "the picture's bytes");
        // Searches the whole temporary folder, not just "images", so that a stray file elsewhere
        // in it is found as well.
        const auto everyFile = temporary.get().findChildFiles (juce::File::findFiles, true);
        ASSERT_EQ (everyFile.size(), 1) << "a part file left behind, or a file outside the picture's place";
        EXPECT_EQ (everyFile.getFirst(), temporary / GetParam().relativePath);
    }

    INSTANTIATE_TEST_SUITE_P (ServerNames, ImageName,
                              ::testing::Values (NameCase { "Synth A", "images/Synth A_thumb" },
                                                 NameCase { "Drums/Kit", "images/Drums_Kit_thumb" },
                                                 NameCase { "../../outside", "images/.._.._outside_thumb" },
                                                 NameCase { "..", "images/___thumb" }));

    TEST_F (ImagesAgainstStandin, ALaterRunFetchesAnUnchangedPictureNotAgainButAChangedOne)
    {
        const auto url = serve ("synth.png", "first picture");
        ASSERT_EQ (fetch ("Synth A", url), "images/Synth A_thumb");
        const auto picture = temporary / "images/Synth A_thumb";
        EXPECT_TRUE (run->record.find (picture).has_value()) << "the record must keep the picture's entry";

        startRun();
        // Drops the first run's GET, so that the count below covers the new run alone.
        net.standin.clearLog();
        EXPECT_EQ (fetch ("Synth A", url), "images/Synth A_thumb");
        EXPECT_EQ (requestsWith ("GET"), 0);

        served ("synth.png").replaceWithText ("second picture");
        // The two versions are written moments apart; a date an hour ahead makes the change plain
        // to a comparison of modification times.
        served ("synth.png").setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::hours (1));
        startRun();
        net.standin.clearLog();
        EXPECT_EQ (fetch ("Synth A", url), "images/Synth A_thumb");
        EXPECT_EQ (requestsWith ("GET"), 1);
        EXPECT_EQ (picture.loadFileAsString(), "second picture");
    }

    TEST_F (ImagesAgainstStandin, AFailedDownloadNeverCallsBack)
    {
        const auto missing = ask ("Missing", CurlUrl (net.standin.files() + "/missing.png"));
        // No callback is due, so the log line is the sign that the first download has ended.
        ASSERT_TRUE (
            test::pumpMessagesUntil ([&] { return log.contains ("Download: Failed, won't retry"); }, replyLimit));

        // The second failure is on the local side: the picture exists on the host but its folder
        // does not. Asking must not bring the folder back.
        temporary.get().getChildFile ("images").deleteRecursively();
        const auto noFolder = ask ("Synth A", serve ("synth.png", "picture"));

        // A callback that must not come can only be given time to show itself.
        test::pumpMessagesFor (std::chrono::milliseconds (300));
        EXPECT_TRUE (missing->paths.empty());
        EXPECT_TRUE (noFolder->paths.empty());
        EXPECT_FALSE (temporary.get().getChildFile ("images").exists());
    }

    TEST_F (ImagesAgainstStandin, ADownloadThatTheDownloadersEndCancelsStillCallsBack)
    {
        const auto url = serve ("synth.png", juce::String::repeatedString ("picture ", 512));
        // The picture has 8 * 512 = 4096 bytes and is sent one byte at a time, so the download is
        // still far from done when the run ends.
        net.standin.addFault (StandinFault { .kind = "trickle",
                                             .method = "GET",
                                             .service = "files",
                                             .parameters = { { "bytes", 1 }, { "interval", 0.5 } } });
        const auto cancelled = ask ("Synth A", url);
        // Waits for the request to reach the host, so that a download under way is cancelled and
        // not one still queued.
        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return requestsWith ("GET") == 1; }, replyLimit));

        run.reset();

        EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! cancelled->paths.empty(); }, replyLimit));
        EXPECT_EQ (cancelled->paths, std::vector<juce::String> { "images/Synth A_thumb" });
        EXPECT_FALSE (cancelled->offMessageThread);
    }

    TEST_F (ImagesAgainstStandin, AskingWithoutACallbackMakesNoRequest)
    {
        run->images.download ("Unwanted", serve ("unwanted.png", "unwanted"), {});
        // A normal download after the ignored one gives an unwanted request time to appear in the
        // log before it is searched.
        ASSERT_EQ (fetch ("Synth A", serve ("synth.png", "picture")), "images/Synth A_thumb");

        for (const auto& request : net.standin.requests())
            EXPECT_EQ (request.path.find ("unwanted"), std::string::npos) << request.method << " " << request.path;
        EXPECT_FALSE (temporary.get().getChildFile ("images/Unwanted_thumb").exists());
    }

    TEST_F (ImagesAgainstStandin, ARequestWhileOneIsActiveIsJoinedFromTheSameUrlAndRefusedFromAnother)
    {
        const auto url = serve ("synth.png", juce::String::repeatedString ("picture ", 512));
        const auto other = serve ("other.png", "another picture");
        // At 512 bytes a step the 4096 bytes take 8 steps, which keeps the first download active
        // while the next two requests are made.
        net.standin.addFault (StandinFault { .kind = "trickle",
                                             .method = "GET",
                                             .service = "files",
                                             .count = 1,
                                             .parameters = { { "bytes", 512 }, { "interval", 0.05 } } });

        const auto first = ask ("Synth A", url);
        const auto joined = ask ("Synth A", url);
        const auto refused = ask ("Synth A", other);
        ASSERT_TRUE (
            test::pumpMessagesUntil ([&] { return ! first->paths.empty() && ! joined->paths.empty(); }, replyLimit));

        // Leaves time for a repeated callback or one for the refused request. The single GET below
        // then shows that the joined request caused no download of its own and that the other URL
        // was never fetched.
        test::pumpMessagesFor (std::chrono::milliseconds (300));
        EXPECT_EQ (first->paths, std::vector<juce::String> { "images/Synth A_thumb" });
        EXPECT_EQ (joined->paths, std::vector<juce::String> { "images/Synth A_thumb" });
        EXPECT_TRUE (refused->paths.empty());
        EXPECT_EQ (requestsWith ("GET"), 1);
        EXPECT_EQ ((temporary / "images/Synth A_thumb").loadFileAsString(),
                   juce::String::repeatedString ("picture ", 512));
    }
} // namespace
} // namespace tolvin
