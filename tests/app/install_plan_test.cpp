/*
 * Checks how a recorded manifest and the artifacts of a release become an install plan: what to
 * fetch, which installers to run again, what to delete and whether the install can be completed.
 * The main table turns each plan into one line of text, so a single comparison covers lists, byte
 * counts and state together. Digests are built from one repeated byte, which makes a match or
 * mismatch easy to read in a case. Two further tests cover what that line leaves out: the
 * download's URL and fields, and the place on disk where a download may be written.
 */
#include "app/install_plan.h"

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    using Status = ArtifactManifest::Status;
    using Files = ArtifactManifest::Files;

    // Every byte is the same, so equal fills mean equal content: an entry with fill 9 does not
    // match an artifact with fill 2.
    Sha256Digest digest (std::uint8_t fill)
    {
        Sha256Digest value;
        value.fill (fill);
        return value;
    }

    /** An artifact with the identifier ...0000N and a digest of bytes `fill`. */
    cloud::Artifact artifact (int id, const char* path, std::uint64_t size, std::uint8_t fill, bool executable = false)
    {
        cloud::Artifact result;
        // The text lacks just its last digit, so id must be from 0 to 9 to give a full-length
        // identifier.
        result.id = juce::Uuid ("00000000-0000-0000-0000-00000000000" + juce::String (id));
        result.destinationPath = path;
        result.size = size;
        result.sha256 = digest (fill);
        result.isExecutable = executable;
        return result;
    }

    /** A recorded entry; fill 0 records no hash. */
    ArtifactManifest::Entry recorded (const char* path, Status status, std::uint64_t size, std::uint8_t fill)
    {
        // Because fill 0 means no hash, a digest made of zero bytes cannot be recorded with this
        // helper.
        return { path, 0, size, fill == 0 ? std::nullopt : std::optional (digest (fill)), status };
    }

    const char* stateName (InstallPlan::ContentState state)
    {
        // Has no default, so a compiler can warn here when a state is added without a name. The
        // "?" below is reached only by a value outside the enumerators.
        switch (state)
        {
            case InstallPlan::ContentState::none: return "none";
            case InstallPlan::ContentState::absent: return "absent";
            case InstallPlan::ContentState::partial: return "partial";
            case InstallPlan::ContentState::paused: return "paused";
        }
        return "?";
    }

    /** The plan in one line: "get A B | rerun C | delete D | bytes N of R, recorded M | STATE | ready". */
    std::string summary (const InstallPlan& plan)
    {
        // A stream, not operator+ on a literal and a temporary, which GCC 12
        // takes for an overlapping copy (-Wrestrict).
        std::ostringstream text;
        // Puts the space before each path, so an empty list leaves just its heading, as in "get |
        // rerun". The star marks an executable. Paths appear in the plan's own order, which makes
        // that order part of each expectation.
        const auto paths = [&text] (const std::vector<ArtifactDownload>& downloads)
        {
            for (const auto& download : downloads)
                text << ' ' << download.destinationPath << (download.isExecutable ? "*" : "");
        };
        text << "get";
        paths (plan.downloads);
        text << " | rerun";
        paths (plan.installersToRerun);
        text << " | delete";
        for (const auto& path : plan.filesToDelete)
            text << ' ' << path;
        // Recorded bytes are printed beside the bytes still to fetch because the two need not add
        // up to the release size: 40 recorded bytes with the wrong digest still leave 100 of 100.
        // The word "ready" appears only when the flag is set.
        text << " | bytes " << plan.bytesToDownload << " of " << plan.releaseSize << ", recorded " << plan.recordedSize
             << " | " << stateName (plan.contentState) << (plan.readyToComplete ? " | ready" : "");
        return text.str();
    }

    struct PlanCase
    {
        std::string what;
        // The recorded size adds up every entry whatever its status, missing files and fragments
        // included. In the case about files the release lost, 100 + 1 + 0 + 1 + 1 + 1 gives 104.
        std::vector<ArtifactManifest::Entry> entries;
        // An identifier listed twice is planned once but counted twice in the release size: two
        // entries of 100 and two of 10 give 220, while only 100 bytes are fetched.
        std::vector<cloud::Artifact> artifacts;
        // Makes the difference between two cases with the same files: everything is in place in
        // both, but an installed product has nothing left to complete.
        bool installed;
        // A download target or a failed installer gives "paused", even when other files are
        // missing. A lone missing file gives "absent", while missing files mixed with others give
        // "partial". With only finished files, or nothing recorded, the state is "none", so "none"
        // does not mean that nothing is on disk.
        std::string plan;
    };

    class InstallPlanFromManifest : public ::testing::TestWithParam<PlanCase>
    {
    };

    TEST_P (InstallPlanFromManifest, FetchesRerunsAndDeletesWhatTheReleaseNeeds)
    {
        const auto& c = GetParam();
        Files files;
        // The entries are keyed by their relative path, the form in which makeInstallPlan takes
        // the manifest.
        for (const auto& entry : c.entries)
            files.emplace (entry.relativePath, entry);

        // A partial file is resumed only if its digest matches and it is not longer than the
        // artifact: 40 of 100 bytes leave 60. With another digest, no digest, or 120 bytes
        // recorded, the full 100 are counted again.
        EXPECT_EQ (summary (makeInstallPlan (files, c.artifacts, "https://api.test/v1", c.installed)), c.plan);
    }

    // The sizes 10, 100 and 50 give the 160 bytes seen in the cases that use this list. Only the
    // first artifact is executable and so carries a star.
    const std::vector<cloud::Artifact> release { artifact (1, "setup.run", 10, 1, true), artifact (2, "a.wav", 100, 2),
                                                 artifact (3, "b.wav", 50, 3) };

    // A failed installer with the right digest is run again without a download, and is marked
    // executable even if the artifact is not. Files the release no longer lists are deleted,
    // except those recorded as unwanted, such as hand.wav. A fragment follows its file: a.wav.tmp
    // stays because a.wav is in the release, old.wav.tmp goes. A plan is ready only with at least
    // one artifact, nothing to fetch, rerun or delete, and no installed product.
    INSTANTIATE_TEST_SUITE_P (
        Cases, InstallPlanFromManifest,
        ::testing::Values (
            PlanCase { "a fresh install fetches everything",
                       {},
                       release,
                       false,
                       "get setup.run* a.wav b.wav | rerun | delete | bytes 160 of 160, recorded 0 | none" },
            PlanCase { "40 of 100 bytes with the right digest leave 60",
                       { recorded ("a.wav", Status::downloadTarget, 40, 2) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get a.wav | rerun | delete | bytes 60 of 100, recorded 40 | paused" },
            PlanCase { "40 bytes of another digest leave 100",
                       { recorded ("a.wav", Status::downloadTarget, 40, 9) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get a.wav | rerun | delete | bytes 100 of 100, recorded 40 | paused" },
            PlanCase { "40 bytes without a digest leave 100",
                       { recorded ("a.wav", Status::downloadTarget, 40, 0) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get a.wav | rerun | delete | bytes 100 of 100, recorded 40 | paused" },
            PlanCase { "120 bytes recorded of 100 leave 100",
                       { recorded ("a.wav", Status::downloadTarget, 120, 2) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get a.wav | rerun | delete | bytes 100 of 100, recorded 120 | paused" },
            PlanCase { "a failed installer is only run again, as an installer, with no bytes",
                       { recorded ("setup.run", Status::failedInstaller, 0, 1),
                         recorded ("a.wav", Status::content, 100, 2), recorded ("b.wav", Status::content, 50, 3) },
                       { artifact (1, "setup.run", 10, 1, false), artifact (2, "a.wav", 100, 2),
                         artifact (3, "b.wav", 50, 3) },
                       false,
                       "get | rerun setup.run* | delete | bytes 0 of 160, recorded 150 | paused" },
            PlanCase { "one identifier twice is one download and one re-run",
                       { recorded ("setup.run", Status::failedInstaller, 0, 1) },
                       { artifact (2, "a.wav", 100, 2), artifact (2, "a.wav", 100, 2),
                         artifact (1, "setup.run", 10, 1, true), artifact (1, "setup.run", 10, 1, true) },
                       false,
                       "get a.wav | rerun setup.run* | delete | bytes 100 of 220, recorded 0 | paused" },
            PlanCase { "files in place with their digests are ready to complete",
                       { recorded ("setup.run", Status::completedInstaller, 0, 1),
                         recorded ("a.wav", Status::content, 100, 2), recorded ("b.wav", Status::content, 50, 3) },
                       release,
                       false,
                       "get | rerun | delete | bytes 0 of 160, recorded 150 | none | ready" },
            PlanCase { "an installed product is not ready to complete",
                       { recorded ("setup.run", Status::completedInstaller, 0, 1),
                         recorded ("a.wav", Status::content, 100, 2), recorded ("b.wav", Status::content, 50, 3) },
                       release,
                       true,
                       "get | rerun | delete | bytes 0 of 160, recorded 150 | none" },
            PlanCase { "no artifacts is not ready to complete",
                       {},
                       {},
                       false,
                       "get | rerun | delete | bytes 0 of 0, recorded 0 | none" },
            PlanCase { "a file to delete is not ready to complete",
                       { recorded ("a.wav", Status::content, 100, 2), recorded ("old.wav", Status::content, 5, 4) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get | rerun | delete old.wav | bytes 0 of 100, recorded 105 | none" },
            PlanCase {
                "another digest or none is fetched again, whatever the status",
                { recorded ("1.wav", Status::content, 1, 9), recorded ("2.wav", Status::content, 1, 0),
                  recorded ("3.run", Status::completedInstaller, 1, 9), recorded ("4.wav", Status::unwanted, 1, 2),
                  recorded ("5.wav", Status::missing, 1, 2), recorded ("6.wav", Status::downloadFragment, 1, 2) },
                { artifact (1, "1.wav", 1, 2), artifact (2, "2.wav", 1, 2), artifact (3, "3.run", 1, 2, true),
                  artifact (4, "4.wav", 1, 2), artifact (5, "5.wav", 1, 2), artifact (6, "6.wav", 1, 2) },
                false,
                "get 1.wav 2.wav 3.run* 4.wav 5.wav 6.wav | rerun | delete | bytes 6 of 6, recorded 6 | partial" },
            PlanCase { "only files the release lost are deleted, fragments of its own kept",
                       { recorded ("a.wav", Status::content, 100, 2), recorded ("gone.wav", Status::missing, 1, 4),
                         recorded ("old.run", Status::completedInstaller, 0, 5),
                         recorded ("hand.wav", Status::unwanted, 1, 0),
                         recorded ("a.wav.tmp", Status::downloadFragment, 1, 0),
                         recorded ("old.wav.tmp", Status::downloadFragment, 1, 0) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get | rerun | delete gone.wav old.run old.wav.tmp | bytes 0 of 100, recorded 104 | partial" },
            PlanCase { "only missing files are absent",
                       { recorded ("a.wav", Status::missing, 100, 2) },
                       { artifact (2, "a.wav", 100, 2) },
                       false,
                       "get a.wav | rerun | delete | bytes 100 of 100, recorded 100 | absent" },
            PlanCase {
                "a failed installer pauses whatever else is missing",
                { recorded ("a.wav", Status::missing, 100, 2), recorded ("x.run", Status::failedInstaller, 0, 7) },
                { artifact (2, "a.wav", 100, 2), artifact (7, "x.run", 1, 7, true) },
                false,
                "get a.wav | rerun x.run* | delete | bytes 100 of 101, recorded 100 | paused" }),
        test::NameFromWhat());

    TEST (InstallPlanDownload, AsksForTheUrlOfTheArtifactsLowerCaseIdentifier)
    {
        auto fetched = artifact (1, "Kits/kit.wav", 1234, 0xab);
        // The helper's identifiers hold only digits, so one with capital letters is needed to show
        // that the URL uses lower case.
        fetched.id = juce::Uuid ("A1B2C3D4-E5F6-4789-ABCD-EF0123456789");

        // With an empty manifest nothing can be resumed, so the artifact must come through as a
        // download.
        const auto plan = makeInstallPlan ({}, { fetched }, "https://api.test/api/v1", false);

        // Fatal on failure, because calling front() on an empty vector is undefined.
        ASSERT_EQ (plan.downloads.size(), 1u);
        const auto& download = plan.downloads.front();
        EXPECT_EQ (download.url.toString(),
                   "https://api.test/api/v1/artifacts/a1b2c3d4-e5f6-4789-abcd-ef0123456789/actions/download");
        EXPECT_EQ (download.destinationPath, "Kits/kit.wav");
        EXPECT_EQ (download.size, 1234u);
        EXPECT_EQ (download.sha256, digest (0xab));
        EXPECT_FALSE (download.isExecutable);
    }

    TEST (InstallPlanDownload, ATargetStaysInsideTheFolderOfItsKind)
    {
        test::TempFolder temp;
        // Only the content folder is created below. The artifacts folder does not exist, and a
        // target inside it must still be given.
        const auto content = temp / "content", artifacts = temp / "artifacts";
        ASSERT_TRUE (content.createDirectory().wasOk());
        // Needs the content folder to exist already. The link makes "etc" look like a subfolder of
        // content while it leads to /etc, which the last check relies on.
        ASSERT_EQ (::symlink ("/etc", content.getChildFile ("etc").getFullPathName().toRawUTF8()), 0);

        // Fills in only the path and the executable flag, the two fields these checks vary. The
        // result is an optional file, where nullopt means that the path was refused.
        const auto targetFor = [&] (const char* path, bool executable)
        {
            ArtifactDownload download;
            download.destinationPath = path;
            download.isExecutable = executable;
            return targetOf (download, content, artifacts);
        };
        // The executable flag picks the folder: installers go to artifacts and everything else to
        // content. The subfolder in the path is kept, although it has not been created.
        EXPECT_EQ (targetFor ("Kits/kit.wav", false), content.getChildFile ("Kits/kit.wav"));
        EXPECT_EQ (targetFor ("Kits/setup.run", true), artifacts.getChildFile ("Kits/setup.run"));

        // Covers parent steps, absolute paths, backslashes, an empty path and a leading tilde.
        // "./x" and "a//x" would stay inside the folder if tidied up, but are refused too, so a
        // path must already be in plain form. Both kinds are tried, since each has its own base
        // folder.
        for (const auto* hostile :
             { "../../x", "/etc/passwd", "a/../../x", "./x", "a//x", "a\\..\\x", "", "~/x", "~nobody/x" })
        {
            EXPECT_EQ (targetFor (hostile, false), std::nullopt) << hostile;
            EXPECT_EQ (targetFor (hostile, true), std::nullopt) << hostile;
        }
        // The text is an ordinary relative path, so looking at its parts is not enough. It is
        // refused only if links on disk are followed before deciding whether the target lies
        // inside the folder.
        EXPECT_EQ (targetFor ("etc/passwd", false), std::nullopt) << "a link leading out of the content folder";
    }
} // namespace
} // namespace tolvin
