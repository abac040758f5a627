/*
 * Drives update jobs to their end against a test HTTP server and real temporary folders, then
 * checks the result, the files on disk, the manifest and the requests sent. The usual path is
 * serve, planFor, makeJob, drive: artifacts are put on the server, compared with the manifest to
 * form a plan, and worked through step by step on the test's thread. Faults, free space and the
 * results of installers or the helper are scripted before drive is called. The manifest and
 * folders last for the whole test, so a second planFor builds on what the first job left behind.
 */
#include "app/update_job.h"

#include "app/install_errors.h"
#include "foundation/code_signature.h"
#include "foundation/sha256.h"
#include "tests/app/update_job_fixture.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using test::ScriptedUpdateJob;
    using test::StandinFault;
    using Status = ArtifactManifest::Status;

    // Gives the std::error_code form that installerResults and helperError hold, so that the cases
    // below can name an InstallError directly.
    std::error_code installError (InstallError error)
    {
        return make_error_code (error);
    }

    /** The manifest's entries as "path status size" lines. */
    std::vector<std::string> summary (const ArtifactManifest::Files& files)
    {
        // One line per entry lets a test compare the whole manifest at once, so an unexpected
        // extra entry fails it just as a missing one does. The spaces around the status also let a
        // test search for " content " without matching part of a path such as "Aurora
        // Keys/Samples.bin".
        std::vector<std::string> lines;
        for (const auto& [key, entry] : files)
            lines.push_back (key.toStdString() + " " + toString (entry.status) + " " + std::to_string (entry.size));
        return lines;
    }

    struct PercentCase
    {
        const char* what;
        std::uint64_t bytesToDownload, bytesDone, installerCount, installersDone;
        double percent;
    };

    class UpdateJobPercent : public ::testing::TestWithParam<PercentCase>
    {
    };

    TEST_P (UpdateJobPercent, weighsBytesAndInstallersWithinRange)
    {
        const auto& c = GetParam();
        EXPECT_DOUBLE_EQ (UpdateJob::percentOf (c.bytesToDownload, c.bytesDone, c.installerCount, c.installersDone),
                          c.percent);
    }

    // When there are both bytes and installers, the bytes weigh 85 and the installers 15: half of
    // each gives 0.5 * 85 + 0.5 * 15 = 50. With only one kind of work that kind takes the whole
    // scale, so 50 of 200 bytes is 25 and 1 of 4 installers is 25. No work at all counts as
    // finished, which also avoids a division by zero. The last two rows go past their totals, 3
    // runs of 1 installer and 150 of 100 bytes, and must stay at 100.
    INSTANTIATE_TEST_SUITE_P (Cases, UpdateJobPercent,
                              ::testing::Values (PercentCase { "nothing to do", 0, 0, 0, 0, 100.0 },
                                                 PercentCase { "bytes only", 200, 50, 0, 0, 25.0 },
                                                 PercentCase { "installers only", 0, 0, 4, 1, 25.0 },
                                                 PercentCase { "both weighed", 100, 50, 2, 1, 50.0 },
                                                 PercentCase { "bytes done installers not", 100, 100, 2, 0, 85.0 },
                                                 PercentCase { "installers done bytes not", 100, 0, 2, 2, 15.0 },
                                                 PercentCase { "re runs beyond the count", 100, 100, 1, 3, 100.0 },
                                                 PercentCase { "bytes beyond the total", 100, 150, 0, 0, 100.0 }),
                              test::NameFromWhat());

    class UpdateJobTest : public test::UpdateJobAgainstStandin
    {
    protected:
        /** A release of one signed installer and two content files, one in a subfolder. */
        std::vector<cloud::Artifact> release()
        {
            // Tests rely on this order: index 0 is the installer, 1 is Samples.bin and 2 is
            // Pads.bin, which pop_back removes to make a smaller release. The sizes add up to
            // 28000, the byte total the full install must report.
            return { serve (1, "Setup/AuroraKeysSetup", pseudoBytes (3000, 'i'), true),
                     serve (2, "Aurora Keys/Samples.bin", pseudoBytes (20000, 's'), false),
                     serve (3, "Aurora Keys/Extra/Pads.bin", pseudoBytes (5000, 'p'), false) };
        }

        /** Every progress record within its totals; the last one at 100 %. */
        void expectProgressInRange()
        {
            // An empty list would let the loop pass without checking anything, so it fails first.
            // Only the bounds are tested here; a test that needs a certain final percentage
            // compares progress.back() itself.
            ASSERT_FALSE (progress.empty());
            for (const auto& record : progress)
            {
                EXPECT_GE (record.percent, 0.0);
                EXPECT_LE (record.percent, 100.0);
                EXPECT_LE (record.done, record.total);
                EXPECT_LE (record.bytesDone, record.totalBytes);
            }
        }
    };

    TEST_F (UpdateJobTest, installsInstallersFirstRunsEachWithItsSignatureAndRecordsEverything)
    {
        const auto artifactsOfRelease = release();
        auto job = makeJob (planFor (artifactsOfRelease));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "completed");
        const auto installer = artifacts().getChildFile ("Setup/AuroraKeysSetup");
        EXPECT_EQ (job->installersRun(), std::vector<std::string> { installer.getFullPathName().toStdString() });
        EXPECT_EQ (job->helperStarts(), 1);
        EXPECT_FALSE (installer.exists()) << "a completed installer is deleted";
        EXPECT_FALSE (signatureFileOf (installer).exists());
        EXPECT_EQ (sha256OfFile (content().getChildFile ("Aurora Keys/Samples.bin")), artifactsOfRelease[1].sha256);
        EXPECT_EQ (sha256OfFile (content().getChildFile ("Aurora Keys/Extra/Pads.bin")), artifactsOfRelease[2].sha256);
        // The expected lines are in path order, not in the order of the release. A completed
        // installer is recorded with size 0, in keeping with its file having been deleted, while
        // content files keep their full size.
        EXPECT_EQ (summary (recordedFiles()),
                   (std::vector<std::string> { "Aurora Keys/Extra/Pads.bin content 5000",
                                               "Aurora Keys/Samples.bin content 20000",
                                               "Setup/AuroraKeysSetup completedInstaller 0" }));

        // The download URLs are asked by POST, the installer's first, with the API's bearer only.
        const auto urlOf = [&] (int index)
        {
            return "POST " + standin.api() + "/artifacts/" + artifactsOfRelease[index].id.toDashedString().toStdString()
                   + "/actions/download";
        };
        // The exact comparison works because jobHttp sees only what the job itself sends. The
        // downloader fetches through http directly, so its GET requests appear in the server's log
        // but not in this list.
        EXPECT_EQ (jobHttp.sent(), (std::vector<std::string> { urlOf (0), urlOf (1), urlOf (2) }));
        for (const auto& request : standin.requests())
        {
            if (request.service == "api")
            {
                // Finding the prefix at position 0 means the header starts with "Bearer ". A
                // request without the header is read as an empty string, for which rfind gives
                // npos, so it fails too.
                EXPECT_EQ (request.header ("Authorization").value_or ("").rfind ("Bearer ", 0), 0u);
            }
            if (request.service == "files")
            {
                EXPECT_FALSE (request.header ("Authorization")) << "the bearer goes only to the API's host";
            }
        }
        EXPECT_EQ (requestsTo ("files", "GET"), 4) << "the installer, its signature and two content files";

        expectProgressInRange();
        EXPECT_DOUBLE_EQ (progress.back().percent, 100.0);
        EXPECT_EQ (progress.back().done, 3u);
        // 3000 + 20000 + 5000: the signature is fetched as well, but its bytes are not part of the
        // reported total.
        EXPECT_EQ (progress.back().bytesDone, 28000u);
    }
    TEST_F (UpdateJobTest, anUpdateDeletesTheFilesTheReleaseDroppedWithoutStartingTheHelper)
    {
        auto first = release();
        // The first job has to complete, because the second plan finds the dropped file through
        // the manifest entries this job records. If it failed, the checks on the deletion would
        // prove nothing, hence the assertions.
        auto job = makeJob (planFor (first));
        ASSERT_TRUE (drive (*job));
        ASSERT_EQ (resultText(), "completed");

        first.pop_back();
        auto update = makeJob (planFor (first));
        ASSERT_TRUE (drive (*update));

        EXPECT_EQ (resultText(), "completed");
        // The installer is still part of the release. Its completedInstaller entry keeps it out of
        // the second plan, so the helper has no work.
        EXPECT_EQ (update->helperStarts(), 0) << "nothing to install";
        EXPECT_FALSE (content().getChildFile ("Aurora Keys/Extra/Pads.bin").exists());
        EXPECT_TRUE (content().getChildFile ("Aurora Keys/Samples.bin").existsAsFile());
        EXPECT_EQ (summary (recordedFiles()),
                   (std::vector<std::string> { "Aurora Keys/Samples.bin content 20000",
                                               "Setup/AuroraKeysSetup completedInstaller 0" }));
    }

    struct SpaceCase
    {
        const char* what;
        bool installer;
        std::uint64_t contentSpace;
        std::uint64_t artifactsSpace;
        const char* result;
    };

    // WithParamInterface adds only the parameter. TestWithParam would bring in a second
    // ::testing::Test base beside the one UpdateJobTest already has.
    class UpdateJobSpace : public UpdateJobTest, public ::testing::WithParamInterface<SpaceCase>
    {
    };

    TEST_P (UpdateJobSpace, needsMoreThanTwiceTheBytesOnEachVolumeWritten)
    {
        const auto& c = GetParam();
        // The artifact has 1000 bytes, so the limit in every row is 2000, and exactly 2000 is not
        // enough. The same artifact is served as an installer or as content, which decides the
        // folders whose space counts.
        auto job = makeJob (planFor ({ serve (1, "Aurora Keys/File.bin", pseudoBytes (1000, 'f'), c.installer) }));
        job->contentFolderSpace = c.contentSpace;
        job->artifactsFolderSpace = c.artifactsSpace;
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), c.result);
        if (resultText() == "Install_DiskFull")
        {
            EXPECT_EQ (requestsTo ("api", "POST"), 0) << "nothing is asked for";
            EXPECT_EQ (job->helperStarts(), 0);
        }
    }

    // A content file needs space on the content volume only: the second row completes with 0 bytes
    // free for artifacts. An installer needs it on both, so either volume at 2000 fails the job
    // even when the other has plenty, and 2001 on both is the smallest pair that passes.
    INSTANTIATE_TEST_SUITE_P (
        Cases, UpdateJobSpace,
        ::testing::Values (SpaceCase { "content at twice the bytes", false, 2000, 1'000'000, "Install_DiskFull" },
                           SpaceCase { "content one byte above", false, 2001, 0, "completed" },
                           SpaceCase { "installer with artifacts at twice", true, 1'000'000, 2000, "Install_DiskFull" },
                           SpaceCase { "installer with content at twice", true, 2000, 1'000'000, "Install_DiskFull" },
                           SpaceCase { "installer with both above", true, 2001, 2001, "completed" }),
        test::NameFromWhat());

    TEST_F (UpdateJobTest, aContentFolderThatCannotBeMadeFailsBeforeAnythingIsAskedFor)
    {
        // A regular file stands where the parent folder would have to be, so creating
        // blocked/content below it fails whatever the permissions of the user running the test.
        ASSERT_TRUE ((temp / "blocked").replaceWithText ("a file where a folder should be"));
        ProductPreferences::Modifier modifier (preferences);
        modifier.setContentDirectory (temp / "blocked/content");
        ASSERT_TRUE (modifier.commit());
        // Drops what has been logged up to here, so that the search below covers the job's own
        // lines.
        takeLog();

        auto job = makeJob (planFor ({ serve (1, "Aurora Keys/File.bin", pseudoBytes (100, 'f'), false) }));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_DiskAccessFail");
        const auto lines = takeLog();
        EXPECT_NE (std::find (lines.begin(), lines.end(),
                              "error: UpdateJob: com.tolvin.aurorakeys failed: Target dir missing or forbidden."),
                   lines.end());
        EXPECT_EQ (requestsTo ("api", "POST"), 0);
    }

    TEST_F (UpdateJobTest, aReleaseWhereOneArtifactIsAnothersPartFileIsRefusedBeforeAnyDownload)
    {
        takeLog();
        // X is downloaded into X.tmp until it is complete, and X.tmp is also the second artifact's
        // destination. The two downloads would write to the same file, so the job has to compare
        // each destination with the part files of the others before it starts.
        auto job = makeJob (planFor ({ serve (1, "Aurora Keys/X", pseudoBytes (100, 'x'), false),
                                       serve (2, "Aurora Keys/X.tmp", pseudoBytes (200, 't'), false) }));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_DownloadFail");
        const auto lines = takeLog();
        const auto expected = "error: UpdateJob: com.tolvin.aurorakeys failed: Destination is another artifact's "
                              "part file: "
                              + content().getChildFile ("Aurora Keys/X.tmp").getFullPathName().toStdString();
        EXPECT_NE (std::find (lines.begin(), lines.end(), expected), lines.end());
        EXPECT_EQ (requestsTo ("api", "POST"), 0);
        // An empty manifest shows that the refusal comes before any download target is recorded,
        // so the next plan starts from nothing.
        EXPECT_TRUE (recordedFiles().empty());
    }

    TEST_F (UpdateJobTest, aDownloadUrlAnswered404IsLoggedAndTheOtherArtifactsStillInstall)
    {
        auto artifactsOfRelease = release();
        // A copy of a real artifact under an id the server was never given, which makes its
        // download URL answer 404. It needs a destination of its own, since sharing one with
        // Pads.bin would test a clash of paths instead.
        auto unknown = artifactsOfRelease[2];
        unknown.id = juce::Uuid ("6a0c0000-0000-4000-8000-0000000000ff");
        unknown.destinationPath = "Aurora Keys/Unknown.bin";
        artifactsOfRelease.push_back (unknown);
        takeLog();

        auto job = makeJob (planFor (artifactsOfRelease));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_DownloadFail");
        const auto lines = takeLog();
        EXPECT_NE (std::find (lines.begin(), lines.end(), "error: UpdateJob: Redirect failed: 404"), lines.end());
        EXPECT_TRUE (content().getChildFile ("Aurora Keys/Samples.bin").existsAsFile());
        EXPECT_FALSE (content().getChildFile ("Aurora Keys/Unknown.bin").exists());
        // The job ends with an error, yet the installer has run: one artifact's failure does not
        // hold back those that were fetched.
        EXPECT_EQ (job->installersRun().size(), 1u);
    }

    TEST_F (UpdateJobTest, aDownloadWhoseBytesDoNotMatchItsDigestFailsAndIsNotRecordedAsContent)
    {
        const auto artifact = serve (1, "Aurora Keys/File.bin", pseudoBytes (1000, 'f'), false);
        // Changes a byte inside the 1000 served and leaves the length as it is, so the digest is
        // what gives the damage away, not a short file.
        standin.addFault ({ .kind = "flip",
                            .method = "GET",
                            .service = "files",
                            .parameters = { { "offsets", juce::Array<juce::var> { 10 } } } });

        auto job = makeJob (planFor ({ artifact }));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_DownloadFail");
        EXPECT_FALSE (content().getChildFile ("Aurora Keys/File.bin").exists());
        // The file may be recorded under another status, so that a later job can fetch it. It must
        // not be listed as content, because the next plan would then take it for installed.
        for (const auto& line : summary (recordedFiles()))
            EXPECT_EQ (line.find (" content "), std::string::npos) << line;
    }

    struct AttemptCase
    {
        const char* what;
        std::vector<std::error_code> results;
        bool threadsFail;
        const char* result;
        std::size_t runs;
        const char* recorded;
    };

    class UpdateJobAttempts : public UpdateJobTest, public ::testing::WithParamInterface<AttemptCase>
    {
    };

    TEST_P (UpdateJobAttempts, anInstallerHasTwoAttemptsAndTheJobAlwaysEnds)
    {
        const auto& c = GetParam();
        auto job = makeJob (planFor ({ serve (1, "Setup/AuroraKeysSetup", pseudoBytes (3000, 'i'), true) }));
        // The results are used up in turn and further runs succeed. One error therefore means a
        // failed first attempt and a good second one, two errors use up both attempts, and an
        // empty list would succeed at once if a thread could start.
        job->installerResults = c.results;
        job->threadsFailToStart = c.threadsFail;
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), c.result);
        EXPECT_EQ (job->installersRun().size(), c.runs);
        EXPECT_EQ (summary (recordedFiles()), std::vector<std::string> { c.recorded });
        const auto installer = artifacts().getChildFile ("Setup/AuroraKeysSetup");
        // The expected manifest line decides this check: "failedInstaller" means the file must
        // still be there for a later run, "completedInstaller" that it must be gone.
        EXPECT_EQ (installer.existsAsFile(), std::string (c.recorded).find ("failed") != std::string::npos)
            << "only a completed installer's file is deleted";
        expectProgressInRange();
    }

    // After two failures the job reports the second error, not the first. When no thread starts,
    // the installer never runs, but the job still has to end with Install_ExecuteErr and record
    // the failure; otherwise it would wait for a result that cannot come.
    INSTANTIATE_TEST_SUITE_P (Cases, UpdateJobAttempts,
                              ::testing::Values (AttemptCase { "fails once then succeeds",
                                                               { installError (InstallError::Install_ExecuteErr) },
                                                               false,
                                                               "completed",
                                                               2,
                                                               "Setup/AuroraKeysSetup completedInstaller 0" },
                                                 AttemptCase { "fails twice",
                                                               { installError (InstallError::Install_ExecuteErr),
                                                                 installError (InstallError::Install_PrivelegeDenied) },
                                                               false,
                                                               "Install_PrivelegeDenied",
                                                               2,
                                                               "Setup/AuroraKeysSetup failedInstaller 0" },
                                                 AttemptCase { "no thread can be started",
                                                               {},
                                                               true,
                                                               "Install_ExecuteErr",
                                                               0,
                                                               "Setup/AuroraKeysSetup failedInstaller 0" }),
                              test::NameFromWhat());

    TEST_F (UpdateJobTest, anInstallerWithoutItsSignatureNeverRuns)
    {
        // The last argument leaves out the signature beside the installer. The installer's own
        // 3000 bytes can be fetched, but the job must treat the pair as incomplete and not go on
        // to run it.
        auto job = makeJob (planFor ({ serve (1, "Setup/AuroraKeysSetup", pseudoBytes (3000, 'i'), true, false) }));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_DownloadFail");
        EXPECT_TRUE (job->installersRun().empty());
        EXPECT_EQ (summary (recordedFiles()), std::vector<std::string> { "Setup/AuroraKeysSetup downloadTarget 3000" })
            << "fetched again, with its signature, by the next job";
    }

    struct RerunCase
    {
        const char* what;
        bool installerFileGone;
        int downloadUrlsAsked;
    };

    class UpdateJobRerun : public UpdateJobTest, public ::testing::WithParamInterface<RerunCase>
    {
    };

    TEST_P (UpdateJobRerun, aFailedInstallerRunsAgainFetchedOnlyWhenItsFileIsGone)
    {
        const auto& c = GetParam();
        const std::vector<cloud::Artifact> artifactsOfRelease { serve (1, "Setup/AuroraKeysSetup",
                                                                       pseudoBytes (3000, 'i'), true) };
        auto failing = makeJob (planFor (artifactsOfRelease));
        // Both attempts have to fail. With a single error the second attempt would succeed, and
        // there would be no failed installer to run again.
        failing->installerResults.assign (2, installError (InstallError::Install_ExecuteErr));
        ASSERT_TRUE (drive (*failing));
        ASSERT_EQ (resultText(), "Install_ExecuteErr");

        if (c.installerFileGone)
        {
            ASSERT_TRUE (artifacts().getChildFile ("Setup/AuroraKeysSetup").deleteFile());
        }
        // Empties the server's request log, so that the count of POST requests below covers the
        // second job alone.
        standin.clearLog();

        auto plan = planFor (artifactsOfRelease);
        // The plan lists the installer for a rerun whether or not its file is still there; the job
        // then decides if it must be fetched. The check has to come before the plan is moved into
        // the job.
        ASSERT_EQ (plan.installersToRerun.size(), 1u);
        auto rerun = makeJob (std::move (plan));
        ASSERT_TRUE (drive (*rerun));

        EXPECT_EQ (resultText(), "completed");
        EXPECT_EQ (rerun->installersRun().size(), 1u);
        EXPECT_EQ (requestsTo ("api", "POST"), c.downloadUrlsAsked);
        EXPECT_EQ (summary (recordedFiles()),
                   std::vector<std::string> { "Setup/AuroraKeysSetup completedInstaller 0" });
        expectProgressInRange();
    }

    INSTANTIATE_TEST_SUITE_P (Cases, UpdateJobRerun,
                              ::testing::Values (RerunCase { "file in place", false, 0 },
                                                 RerunCase { "file gone", true, 1 }),
                              test::NameFromWhat());

    TEST_F (UpdateJobTest, aHelperThatCannotStartEndsTheJobWithItsCode)
    {
        // The full release contains an installer, which is what makes the job start the helper.
        // The absence of POST requests below shows that the helper is started before any download
        // URL is asked for, so a refusal costs no download.
        auto job = makeJob (planFor (release()));
        job->helperError = installError (InstallError::Install_UserCancelledElevation);
        takeLog();
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_UserCancelledElevation");
        const auto lines = takeLog();
        EXPECT_NE (std::find (lines.begin(), lines.end(),
                              "error: UpdateJob: com.tolvin.aurorakeys failed: Could not start helper. Code: "
                              "Install_UserCancelledElevation"),
                   lines.end());
        EXPECT_EQ (requestsTo ("api", "POST"), 0);
    }

    TEST_F (UpdateJobTest, aStopPausesTheDownloadsAndTheNextJobResumesThem)
    {
        const std::vector<cloud::Artifact> artifactsOfRelease { serve (1, "Aurora Keys/Big.bin",
                                                                       pseudoBytes (100'000, 'b'), false) };
        // Slows the file down so that the job is still in the middle of it when the stop is
        // requested. At full speed the download could finish first and leave nothing to resume.
        standin.addFault ({ .kind = "trickle",
                            .path = "/artifact-1.bin",
                            .method = "GET",
                            .service = "files",
                            .parameters = { { "bytes", 2048 }, { "interval", 0.02 } } });

        auto job = makeJob (planFor (artifactsOfRelease));
        ASSERT_TRUE (drive (*job,
                            [&]
                            {
                                // Stopping only after some bytes have been reported makes sure
                                // there is a part file with content. The lock is held during
                                // requestStop too, so requestStop must not call back on this
                                // thread into code that takes resultLock, since a std::mutex
                                // cannot be locked twice.
                                const std::scoped_lock guard (resultLock);
                                if (! progress.empty() && progress.back().bytesDone > 0)
                                    job->requestStop();
                            }));

        EXPECT_EQ (resultText(), "cancelled");
        const auto part = FileDownloader::partFileOf (content().getChildFile ("Aurora Keys/Big.bin"));
        ASSERT_TRUE (part.existsAsFile());
        // How far the download gets depends on timing, so the size is read from the part file and
        // bounded, not fixed. Everything after it must agree with it: with 4096 bytes present, the
        // manifest says 4096, the next plan asks for 95904 and the request carries "bytes=4096-".
        const auto present = static_cast<std::uint64_t> (part.getSize());
        EXPECT_GT (present, 0u);
        EXPECT_LT (present, 100'000u);
        EXPECT_EQ (summary (recordedFiles()),
                   std::vector<std::string> { "Aurora Keys/Big.bin downloadTarget " + std::to_string (present) });

        // Without the fault the rest arrives at normal speed, and with the log cleared the Range
        // header found below can only come from the resumed job.
        standin.clearFaults();
        standin.clearLog();
        auto plan = planFor (artifactsOfRelease);
        EXPECT_EQ (plan.bytesToDownload, 100'000u - present);
        auto resumed = makeJob (std::move (plan));
        ASSERT_TRUE (drive (*resumed));

        EXPECT_EQ (resultText(), "completed");
        EXPECT_EQ (sha256OfFile (content().getChildFile ("Aurora Keys/Big.bin")), artifactsOfRelease[0].sha256);
        bool ranged = false;
        for (const auto& request : standin.requests())
            ranged |= request.method == "GET" && request.header ("Range") == "bytes=" + std::to_string (present) + "-";
        EXPECT_TRUE (ranged) << "the partial file is resumed, not fetched again";
    }

    TEST_F (UpdateJobTest, aStopWhileTheDownloadUrlIsAskedForIsCancelledWithoutAnError)
    {
        const auto artifact = serve (1, "Aurora Keys/File.bin", pseudoBytes (1000, 'f'), false);
        // Holds back the answer to the download URL request, so that the stop after the first step
        // arrives while that request is still open. The abandoned request must end as a
        // cancellation and not be logged as a failed redirect.
        standin.addFault (
            { .kind = "trickle", .method = "POST", .service = "api", .parameters = { { "delay", 5.0 } } });
        takeLog();

        auto job = makeJob (planFor ({ artifact }));
        ASSERT_TRUE (drive (*job, [&] { job->requestStop(); }));

        EXPECT_EQ (resultText(), "cancelled");
        for (const auto& line : takeLog())
            EXPECT_EQ (line.find ("Redirect failed"), std::string::npos) << line;
        EXPECT_EQ (requestsTo ("files", "GET"), 0);
    }

    struct HostileCase
    {
        const char* what;
        const char* destination;
        bool executable;
    };

    class UpdateJobHostilePath : public UpdateJobTest, public ::testing::WithParamInterface<HostileCase>
    {
    };

    TEST_P (UpdateJobHostilePath, failsTheJobBeforeAnyByteIsWritten)
    {
        const auto& c = GetParam();
        const auto outside = temp / "outside";
        ASSERT_TRUE (outside.createDirectory().wasOk());
        ASSERT_TRUE ((temp / "content").createDirectory().wasOk());
        // Both target folders get a link named "out" that leads to the outside folder. The path
        // "out/evil.bin" has no suspicious component, so a check of its text alone would accept
        // it; the job has to find where the link leads.
        ASSERT_TRUE (outside.createSymbolicLink (temp / "content/out", true));
        ASSERT_TRUE (artifacts().createDirectory().wasOk());
        ASSERT_TRUE (outside.createSymbolicLink (artifacts().getChildFile ("out"), true));

        auto job = makeJob (planFor ({ serve (1, c.destination, pseudoBytes (100, 'h'), c.executable) }));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "Install_DownloadFail");
        EXPECT_EQ (requestsTo ("api", "POST"), 0);
        EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        EXPECT_EQ (temp.get().getParentDirectory().getChildFile ("evil.bin").exists(), false);
    }

    // The rule concerns the form of the path as well as its target. "a/./evil.bin" and
    // "a//evil.bin" would end up inside the folder and are refused all the same, as is a
    // backslash, which is an ordinary character in a POSIX file name. The link and parent cases
    // come twice because content and installers go to different folders.
    INSTANTIATE_TEST_SUITE_P (
        Cases, UpdateJobHostilePath,
        ::testing::Values (HostileCase { "parent component", "../evil.bin", false },
                           HostileCase { "parent component of an installer", "../evil.bin", true },
                           HostileCase { "absolute", "/tmp/evil.bin", false },
                           HostileCase { "dot component", "a/./evil.bin", false },
                           HostileCase { "empty component", "a//evil.bin", false },
                           HostileCase { "backslash", "a\\evil.bin", false }, HostileCase { "empty", "", false },
                           HostileCase { "through a link out", "out/evil.bin", false },
                           HostileCase { "installer through a link out", "out/evil.bin", true }),
        test::NameFromWhat());

    TEST_F (UpdateJobTest, obsoleteFilesOutsideTheContentFolderAreNeverDeleted)
    {
        const auto outside = temp / "outside";
        ASSERT_TRUE (outside.createDirectory().wasOk());
        ASSERT_TRUE (outside.getChildFile ("victim.bin").replaceWithText ("not the product's"));
        ASSERT_TRUE ((temp / "content").createDirectory().wasOk());
        ASSERT_TRUE (outside.createSymbolicLink (temp / "content/out", true));
        ASSERT_TRUE ((temp / "content/old.bin").replaceWithText ("old"));

        InstallPlan plan;
        // The plan is filled by hand so that the paths reach the job as they are. Two of them lead
        // to the same outside file, one through the link and one through "..". They are passed
        // over without failing the job, unlike a bad download destination, and old.bin comes last
        // to show that the deletion carries on after them.
        plan.filesToDelete = { "out/victim.bin", "../outside/victim.bin", "old.bin" };
        auto job = makeJob (std::move (plan));
        ASSERT_TRUE (drive (*job));

        EXPECT_EQ (resultText(), "completed");
        EXPECT_TRUE (outside.getChildFile ("victim.bin").existsAsFile());
        EXPECT_FALSE ((temp / "content/old.bin").exists());
    }
} // namespace
} // namespace tolvin
