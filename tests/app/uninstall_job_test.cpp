#include "app/uninstall_job.h"

#include "app/install_errors.h"
#include "foundation/worker_thread_pool.h"
#include "tests/app/preferences_fixture.h"
#include "tests/support/message_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tolvin
{
namespace
{
    using namespace std::chrono_literals;
    using Lines = std::vector<std::string>;
    using Outcome = ProductJob::Outcome;
    using Status = ArtifactManifest::Status;

    constexpr const char* bundle = "com.maker.synth";

    /** How the stand-in of the helper behaves. */
    struct HelperBehaviour
    {
        /** What the package lookup gives; none uses the job's own lookup of the uninstall folder. */
        std::optional<UninstallJob::Packages> packages = juce::StringArray();
        std::error_code startError = {};
        /** What running a package's uninstaller does. */
        std::function<std::error_code (const juce::String&)> uninstall = [] (const juce::String&)
        { return std::error_code(); };
    };

    /** An uninstall job whose helper is the behaviour's, noting the helper calls
        and the progress and result it reports. */
    class UninstallWithoutHelper final : public UninstallJob
    {
    public:
        UninstallWithoutHelper (const ProductPreferences& preferences, HelperBehaviour helperBehaviour,
                                double minimumDurationSeconds)
            : UninstallJob (juce::Uuid(), bundle, preferences, noteProgress(), noteResult(), minimumDurationSeconds),
              behaviour (std::move (helperBehaviour))
        {
        }

        /** "start helper", "uninstall NAME", in order. */
        Lines helperCalls() const
        {
            const std::scoped_lock hold (lock);
            return calls;
        }

        std::vector<Progress> progressRecords() const
        {
            const std::scoped_lock hold (lock);
            return progress;
        }

        std::optional<Result> result() const
        {
            const std::scoped_lock hold (lock);
            return ended;
        }

    protected:
        std::error_code runUninstaller (const juce::String& packageName) override
        {
            note ("uninstall " + packageName.toStdString());
            return behaviour.uninstall (packageName);
        }

        Packages findUninstallPackages (const juce::String& name) override
        {
            EXPECT_EQ (name, bundle);
            return behaviour.packages ? *behaviour.packages : UninstallJob::findUninstallPackages (name);
        }

        std::error_code ensureHelper() override
        {
            note ("start helper");
            return behaviour.startError;
        }

    private:
        void note (const std::string& call)
        {
            const std::scoped_lock hold (lock);
            calls.push_back (call);
        }

        ProgressCallback noteProgress()
        {
            return [this] (const Progress& record)
            {
                const std::scoped_lock hold (lock);
                progress.push_back (record);
            };
        }

        CompletionCallback noteResult()
        {
            return [this] (Result result)
            {
                const std::scoped_lock hold (lock);
                EXPECT_FALSE (ended.has_value()) << "a second result";
                ended = std::move (result);
            };
        }

        const HelperBehaviour behaviour;
        mutable std::mutex lock;
        Lines calls;
        std::vector<Progress> progress;
        std::optional<Result> ended;
    };

    /** The folders of "Synth" of "Maker": its content folder, its artifacts
        folder and manifest, and the machine-wide uninstall packages folder. */
    class UninstallFolders : public test::PreferencesFolders
    {
    protected:
        /** Writes a file below the folder, making its parents. */
        static juce::File put (const juce::File& folder, const std::string& relative, const std::string& bytes = "xyz")
        {
            const auto file = folder.getChildFile (relative);
            EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
            EXPECT_TRUE (file.replaceWithText (bytes));
            return file;
        }

        /** Places a content file and records it as the product's. */
        void placeRecorded (const std::string& relative)
        {
            ArtifactManifest (product).recordContentFile (put (content, relative), std::nullopt);
        }

        /** A job over the product's folders with that helper. */
        std::unique_ptr<UninstallWithoutHelper> makeJob (HelperBehaviour behaviour = {},
                                                         double minimumDurationSeconds = 0.0) const
        {
            return std::make_unique<UninstallWithoutHelper> (product, std::move (behaviour), minimumDurationSeconds);
        }

        /** Runs the job on this thread as a pool would, each run at the time the
            job asks for, calling beforeRun just before each run after the first;
            returns the runs made. */
        static int runToEnd (
            UninstallJob& job, const std::function<void()>& beforeRun = [] {})
        {
            int runs = 1;
            for (; job.run(); ++runs)
            {
                const auto now = LockfreeThreadPool::now();
                const auto due = job.getNextRunTime (now);
                EXPECT_LE (due - now, std::chrono::nanoseconds (1s).count());
                std::this_thread::sleep_for (std::chrono::nanoseconds (due - now));
                beforeRun();
                if (runs > 10'000)
                {
                    ADD_FAILURE() << "the job does not end";
                    break;
                }
            }
            return runs;
        }

        /** Every path below the folder, hidden ones and links included, "/" after folders, sorted. */
        static Lines tree (const juce::File& folder)
        {
            Lines paths;
            const std::filesystem::path root (folder.getFullPathName().toStdString());
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator it (root, error), end; ! error && it != end;
                 it.increment (error))
                paths.push_back (it->path().lexically_relative (root).generic_string()
                                 + (it->is_directory() && ! it->is_symlink() ? "/" : ""));
            std::sort (paths.begin(), paths.end());
            return paths;
        }

        /** What a fresh manifest object reads, as "PATH STATUS" lines in key order. */
        Lines recorded() const
        {
            Lines lines;
            const ArtifactManifest manifest (product);
            for (const auto& [key, entry] : manifest.getFiles())
                lines.push_back (key.toStdString() + " " + toString (entry.status));
            return lines;
        }

        const ProductPreferences product = ProductPreferences::open ("Synth", "Maker", bundle);
        const juce::File content = product.getContentDirectory();
        const juce::File artifacts = product.getArtifactsFolder();
        const juce::File packagesFolder = temp / "common/Tolvin/uninstall";
        test::LogCapture cloudLog { getCloudLogger() };
    };

    std::string joined (const Lines& lines)
    {
        std::string text;
        for (const auto& line : lines)
            text += (text.empty() ? "" : " ") + line;
        return text;
    }

    ProductJob::Result errorsOf (std::initializer_list<UninstallError> codes)
    {
        ProductJob::Errors errors;
        for (const auto code : codes)
            errors.push_back (code);
        return errors;
    }

    TEST_F (UninstallFolders, RecordedFilesGoByTheirStatusAndOnlyTheFoldersTheyLeftEmptyWithThem)
    {
        struct Case
        {
            const char* what;
            juce::StringArray packages;
            Lines helperCalls;
            Lines recordsLeft;
        };
        const Case cases[] = {
            { "without packages",
              {},
              {},
              { "done.sh completedInstaller", "keep/mine.txt unwanted", "mine.txt unwanted",
                "stray.tmp downloadFragment" } },
            { "with a package uninstalled",
              { bundle },
              { "start helper", std::string ("uninstall ") + bundle },
              { "keep/mine.txt unwanted", "mine.txt unwanted", "stray.tmp downloadFragment" } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            content.deleteRecursively();
            artifacts.deleteRecursively();
            product.getArtifactsManifestFile().deleteFile();

            placeRecorded ("a.wav");
            placeRecorded ("sub/deep/b.wav");
            placeRecorded ("keep/c.wav");
            placeRecorded ("gone.wav");
            content.getChildFile ("gone.wav").deleteFile();
            {
                ArtifactManifest manifest (product);
                manifest.recordDownloadTarget (content.getChildFile ("dl.wav"), std::nullopt, 2);
                manifest.recordFailedInstaller ("setup.sh", std::nullopt);
                manifest.recordCompletedInstaller ("done.sh", std::nullopt);
            }
            put (content, "dl.wav.tmp");
            put (content, "stray.tmp");
            put (content, "mine.txt");
            put (content, "keep/mine.txt");
            put (artifacts, "setup.sh");
            put (artifacts, "logs/install.log");

            auto job = makeJob ({ .packages = c.packages });
            runToEnd (*job);

            EXPECT_EQ (job->result(), ProductJob::Result (Outcome::completed));
            EXPECT_EQ (job->helperCalls(), c.helperCalls);
            EXPECT_EQ (tree (content), (Lines { "keep/", "keep/mine.txt", "mine.txt", "stray.tmp" }));
            EXPECT_FALSE (artifacts.exists());
            EXPECT_EQ (recorded(), c.recordsLeft);
        }
    }

    TEST_F (UninstallFolders, TheContentFolderGoesOnlyWhenNothingButRecordedFilesWasInIt)
    {
        struct Case
        {
            const char* what;
            std::function<void (const juce::File&)> addOwn;
            bool contentFolderStays;
        };
        const Case cases[] = {
            { "only recorded files", [] (const juce::File&) {}, false },
            { "an empty folder of the user's",
              [] (const juce::File& folder)
              { EXPECT_TRUE (folder.getChildFile ("presets").createDirectory().wasOk()); },
              true },
            { "a hidden file", [] (const juce::File& folder) { put (folder, "sub/.notes"); }, true },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            placeRecorded ("a.wav");
            placeRecorded ("sub/b.wav");
            c.addOwn (content);

            auto job = makeJob();
            runToEnd (*job);

            EXPECT_EQ (job->result(), ProductJob::Result (Outcome::completed));
            EXPECT_EQ (content.isDirectory(), c.contentFolderStays);
            EXPECT_EQ (recorded(), Lines {});
            content.deleteRecursively();
        }
    }

    TEST_F (UninstallFolders, RunsOnlyThePackagesOfTheBundleWithoutAPrefixMatch)
    {
        for (const char* name : { "com.maker.synth", "com.maker.synth_x64", "com.maker.synth_", "com.maker.synth2",
                                  "com.maker.synthesizer", "com.maker.syn", ".com.maker.synth" })
            ASSERT_TRUE (packagesFolder.getChildFile (name).createDirectory().wasOk());
        put (packagesFolder, "com.maker.synth_file");

        auto job = makeJob ({ .packages = std::nullopt });
        runToEnd (*job);

        auto calls = job->helperCalls();
        ASSERT_FALSE (calls.empty());
        EXPECT_EQ (calls.front(), "start helper");
        std::sort (calls.begin(), calls.end());
        EXPECT_EQ (calls, (Lines { "start helper", "uninstall com.maker.synth", "uninstall com.maker.synth_",
                                   "uninstall com.maker.synth_x64" }));
        EXPECT_EQ (job->result(), ProductJob::Result (Outcome::completed));
    }

    TEST_F (UninstallFolders, PackagesRunBeforeFilesEachListFromItsEnd)
    {
        placeRecorded ("a.wav");
        placeRecorded ("b.wav");
        Lines order;
        auto job = makeJob ({ .packages = juce::StringArray { "com.maker.synth_1", "com.maker.synth_2" },
                              .uninstall = [&] (const juce::String& package)
                              {
                                  order.push_back (package.toStdString() + " with " + joined (tree (content)));
                                  return std::error_code();
                              } });
        runToEnd (*job,
                  [&]
                  {
                      const auto left = tree (content);
                      if (left.size() == 1 && order.back() != left.front() + " left")
                          order.push_back (left.front() + " left");
                  });

        EXPECT_EQ (order, (Lines { "com.maker.synth_2 with a.wav b.wav", "com.maker.synth_1 with a.wav b.wav",
                                   "a.wav left" }));
    }

    TEST_F (UninstallFolders, UninstallersThatFailOrThrowAreErrorsAndTheFilesStillGo)
    {
        struct Case
        {
            const char* what;
            std::function<std::error_code (const juce::String&)> uninstall;
            ProductJob::Result result;
            Lines generalLog;
            Lines cloudLog;
            Lines recordsLeft;
        };
        const std::string failedLine = std::string ("error: UninstallJob: failed to uninstall package: ") + bundle;
        const Case cases[] = {
            { "succeeds",
              [] (const juce::String&) { return std::error_code(); },
              Outcome::completed,
              { std::string ("info: UninstallJob: uninstalled package: ") + bundle },
              {},
              {} },
            { "helper status 1",
              [] (const juce::String&) { return uninstallErrorFromHelperStatus (1); },
              errorsOf ({ UninstallError::Uninstall_PrivelegeDenied }),
              { failedLine },
              {},
              { "done.sh completedInstaller" } },
            { "ends with a signal, helper status 6",
              [] (const juce::String&) { return uninstallErrorFromHelperStatus (6); },
              errorsOf ({ UninstallError::Uninstall_ExecuteErr }),
              { failedLine },
              {},
              { "done.sh completedInstaller" } },
            { "throws an exception",
              [] (const juce::String&) -> std::error_code { throw std::runtime_error ("boom"); },
              errorsOf ({ UninstallError::Uninstall_ExecuteErr }),
              { failedLine },
              { "UninstallJob: Uninstall threw: boom" },
              { "done.sh completedInstaller" } },
            { "throws something else",
              [] (const juce::String&) -> std::error_code { throw 7; },
              errorsOf ({ UninstallError::Uninstall_ExecuteErr }),
              { failedLine },
              { "UninstallJob: Uninstall threw an unknown exception." },
              { "done.sh completedInstaller" } },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            placeRecorded ("a.wav");
            ArtifactManifest (product).recordCompletedInstaller ("done.sh", std::nullopt);
            takeLog();
            cloudLog.clear();

            auto job = makeJob ({ .packages = juce::StringArray { bundle }, .uninstall = c.uninstall });
            runToEnd (*job);

            EXPECT_EQ (job->result(), c.result);
            Lines packageLines;
            for (const auto& line : takeLog())
                if (line.find ("package") != std::string::npos)
                    packageLines.push_back (line);
            EXPECT_EQ (packageLines, c.generalLog);
            EXPECT_EQ (cloudLog.texts(), c.cloudLog);
            EXPECT_FALSE (content.getChildFile ("a.wav").exists());
            EXPECT_EQ (recorded(), c.recordsLeft);
            product.getArtifactsManifestFile().deleteFile();
        }
    }

    TEST_F (UninstallFolders, BeginningsThatEndAtOnceDeleteNothing)
    {
        struct Case
        {
            const char* what;
            HelperBehaviour helper;
            bool withFile;
            ProductJob::Result result;
            Lines helperCalls;
            std::string logLine;
        };
        const auto lookupError = make_error_code (UninstallError::Uninstall_ExecuteErr);
        const Case cases[] = {
            { "nothing to do",
              {},
              false,
              Outcome::completed,
              {},
              "error: UninstallJob: no files or uninstallers, stopping" },
            { "nothing found, the lookup failed",
              { .packages = lookupError },
              false,
              ProductJob::Errors { lookupError },
              {},
              "error: UninstallJob: no files or uninstallers, stopping" },
            { "the helper does not start",
              { .packages = juce::StringArray { bundle },
                .startError = make_error_code (UninstallError::Uninstall_UserCancelledElevation) },
              true,
              errorsOf ({ UninstallError::Uninstall_UserCancelledElevation }),
              { "start helper" },
              "error: UninstallJob: failed to start helper. Code: Uninstall_UserCancelledElevation" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            if (c.withFile)
                placeRecorded ("a.wav");
            put (artifacts, "setup.sh");
            takeLog();

            auto job = makeJob (c.helper);
            EXPECT_EQ (runToEnd (*job), 1);

            EXPECT_EQ (job->result(), c.result);
            EXPECT_EQ (job->helperCalls(), c.helperCalls);
            const auto log = takeLog();
            EXPECT_NE (std::find (log.begin(), log.end(), c.logLine), log.end());
            EXPECT_EQ (content.getChildFile ("a.wav").existsAsFile(), c.withFile);
            EXPECT_TRUE (artifacts.getChildFile ("setup.sh").existsAsFile());
        }
    }

    TEST_F (UninstallFolders, ContentFilesAloneNeverStartTheHelper)
    {
        placeRecorded ("a.wav");
        auto job = makeJob();
        runToEnd (*job);
        EXPECT_EQ (job->helperCalls(), Lines {});
        EXPECT_EQ (job->result(), ProductJob::Result (Outcome::completed));
    }

    TEST_F (UninstallFolders, NothingOutsideTheContentFolderIsDeleted)
    {
        const auto elsewhere = temp / "elsewhere";
        struct Case
        {
            const char* what;
            std::function<void()> layOut;
            std::string outside;
            ProductJob::Result result = errorsOf ({ UninstallError::Uninstall_DiskAccessFail });
        };
        const Case cases[] = {
            { "a recorded file below a link to another folder",
              [&]
              {
                  put (elsewhere, "a.wav");
                  ASSERT_TRUE (content.createDirectory().wasOk());
                  ASSERT_TRUE (elsewhere.createSymbolicLink (content.getChildFile ("sub"), false));
                  ArtifactManifest (product).recordContentFile (content.getChildFile ("sub/a.wav"), std::nullopt);
              },
              "a.wav" },
            { "a recorded file that is a link to a file elsewhere",
              [&]
              {
                  put (elsewhere, "b.wav");
                  placeRecorded ("b.wav");
                  content.getChildFile ("b.wav").deleteFile();
                  ASSERT_TRUE (
                      elsewhere.getChildFile ("b.wav").createSymbolicLink (content.getChildFile ("b.wav"), false));
              },
              "b.wav" },
            { "a manifest naming a path above the folder",
              [&]
              {
                  put (temp.get(), "documents/Maker/c.wav");
                  placeRecorded ("x.wav");
                  auto text = product.getArtifactsManifestFile().loadFileAsString().replace ("x.wav", "../c.wav");
                  ASSERT_TRUE (product.getArtifactsManifestFile().replaceWithText (text));
                  content.getChildFile ("x.wav").deleteFile();
              },
              "../c.wav", Outcome::completed },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            c.layOut();
            const auto before = tree (content);

            auto job = makeJob();
            runToEnd (*job);

            EXPECT_EQ (job->result(), c.result);
            EXPECT_TRUE ((c.outside.starts_with ("..") ? content : elsewhere).getChildFile (c.outside).existsAsFile());
            EXPECT_EQ (tree (content), before);
            content.deleteRecursively();
            elsewhere.deleteRecursively();
            product.getArtifactsManifestFile().deleteFile();
        }
    }

    TEST_F (UninstallFolders, FilesThatCannotBeDeletedKeepTheirRecordsAndTheFolder)
    {
        struct Case
        {
            const char* what;
            /** Done by the uninstaller, which runs before any file is deleted. */
            std::function<void()> inTheWay;
            UninstallError error;
        };
        const Case cases[] = {
            { "a folder with something in it in the file's place",
              [&]
              {
                  content.getChildFile ("sub/a.wav").deleteFile();
                  put (content, "sub/a.wav/inside");
              },
              UninstallError::Uninstall_DiskAccessFail },
            { "a file in its folder's place",
              [&]
              {
                  content.getChildFile ("sub").deleteRecursively();
                  put (content, "sub");
              },
              UninstallError::Uninstall_FileMissing },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            placeRecorded ("sub/a.wav");
            takeLog();

            auto job = makeJob ({ .packages = juce::StringArray { bundle },
                                  .uninstall = [&] (const juce::String&)
                                  {
                                      c.inTheWay();
                                      return std::error_code();
                                  } });
            runToEnd (*job);

            EXPECT_EQ (job->result(), errorsOf ({ c.error }));
            EXPECT_TRUE (content.isDirectory());
            EXPECT_EQ (recorded(), Lines { "sub/a.wav content" });
            const auto failed = "error: UninstallJob: failed to delete content file: "
                                + content.getChildFile ("sub/a.wav").getFullPathName().toStdString();
            const auto log = takeLog();
            EXPECT_NE (std::find (log.begin(), log.end(), failed), log.end());
            content.deleteRecursively();
            product.getArtifactsManifestFile().deleteFile();
        }
    }

    TEST_F (UninstallFolders, AStopBeforeTheBeginningDeletesNothing)
    {
        placeRecorded ("a.wav");
        put (artifacts, "setup.sh");
        auto job = makeJob ({ .packages = juce::StringArray { bundle } });
        job->requestStop();

        EXPECT_EQ (runToEnd (*job), 1);

        EXPECT_EQ (job->result(), ProductJob::Result (Outcome::cancelled));
        EXPECT_EQ (job->helperCalls(), Lines {});
        EXPECT_EQ (tree (content), Lines { "a.wav" });
        EXPECT_TRUE (artifacts.getChildFile ("setup.sh").existsAsFile());
        EXPECT_EQ (recorded(), Lines { "a.wav content" });
    }

    TEST_F (UninstallFolders, AStopSkipsTheFilesLeftButStillDeletesTheArtifacts)
    {
        for (const char* name : { "1.wav", "2.wav", "3.wav", "4.wav", "5.wav" })
            placeRecorded (name);
        put (artifacts, "setup.sh");

        auto job = makeJob();
        runToEnd (*job,
                  [&]
                  {
                      if (tree (content).size() == 3)
                          job->requestStop();
                  });

        EXPECT_EQ (job->result(), ProductJob::Result (Outcome::cancelled));
        EXPECT_EQ (tree (content), (Lines { "1.wav", "2.wav", "3.wav" }));
        EXPECT_EQ (recorded(), (Lines { "1.wav content", "2.wav content", "3.wav content" }));
        EXPECT_FALSE (artifacts.exists());
    }

    TEST_F (UninstallFolders, ItemsAreSpacedOverTheMinimumDurationWithProgressBetween)
    {
        constexpr auto minimum = 400ms;
        constexpr auto interval = minimum / 4;
        placeRecorded ("a.wav");
        placeRecorded ("b.wav");
        auto job = makeJob ({ .packages = juce::StringArray { "com.maker.synth_1", "com.maker.synth_2" } },
                            std::chrono::duration<double> (minimum).count());

        // When the run that handled each item began, seen from the run after it.
        std::vector<std::chrono::steady_clock::time_point> itemTimes;
        auto itemsDone = [&]
        {
            const auto calls = job->helperCalls();
            return std::count_if (calls.begin(), calls.end(),
                                  [] (const std::string& call) { return call.starts_with ("uninstall"); })
                   + 2 - static_cast<std::ptrdiff_t> (tree (content).size());
        };
        auto doneBefore = itemsDone();
        auto runBegan = std::chrono::steady_clock::now();
        const auto start = runBegan;
        const int runs = runToEnd (*job,
                                   [&]
                                   {
                                       if (const auto done = itemsDone(); done != doneBefore)
                                       {
                                           itemTimes.push_back (runBegan);
                                           doneBefore = done;
                                       }
                                       runBegan = std::chrono::steady_clock::now();
                                   });
        const auto took = std::chrono::steady_clock::now() - start;

        ASSERT_EQ (itemTimes.size(), 4u);
        for (std::size_t i = 1; i < itemTimes.size(); ++i)
            EXPECT_GE (itemTimes[i] - itemTimes[i - 1], interval - 1ms) << "item " << i;
        EXPECT_GE (took, minimum);
        // The waits are slept through, not spun: a run for each 33 ms report at most, and a few more.
        EXPECT_LE (runs, 4 * (interval / 33ms + 3) + 4);

        const auto records = job->progressRecords();
        ASSERT_FALSE (records.empty());
        bool between = false;
        for (std::size_t i = 0; i < records.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_GE (records[i].percent, 1.0);
            EXPECT_LE (records[i].percent, 100.0);
            EXPECT_EQ (records[i].total, 4u);
            EXPECT_EQ (records[i].totalBytes, 0u);
            if (i > 0)
            {
                EXPECT_GE (records[i].percent, records[i - 1].percent);
            }
            between |= records[i].percent > 25.0 * records[i].done && records[i].done < 4;
        }
        EXPECT_TRUE (between) << "no report moved on between items";
        EXPECT_EQ (records.front().done, 0u);
        EXPECT_EQ (records.back().done, 4u);
        EXPECT_EQ (records.back().percent, 100.0);
    }

    TEST_F (UninstallFolders, TheWorkerStopsAJobBetweenItems)
    {
        placeRecorded ("a.wav");
        placeRecorded ("b.wav");
        WorkerThreadPool pool (1);
        ProductJob::Worker worker (pool);
        auto owned = makeJob ({}, 20.0);
        auto& job = *owned;
        worker.addJob (std::move (owned));

        ASSERT_TRUE (test::pumpMessagesUntil ([&] { return tree (content).size() == 1; }, 10s));
        worker.cancelAllAndWait();

        EXPECT_EQ (job.result(), ProductJob::Result (Outcome::cancelled));
        EXPECT_EQ (tree (content).size(), 1u);
    }
} // namespace
} // namespace tolvin
