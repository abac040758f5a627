/*
 * Tests that pin the exact wording product entries are shown with, from single sizes, percentages,
 * versions and error lists up to whole status and job texts. The suites are mostly table-driven: a
 * case struct holds inputs and the expected text, a parameterised fixture hands over one case at a
 * time, and the table follows its test body. The early suites check the small formatters directly.
 * The later ones build a product entry from defaults that each case overrides, and expect texts in
 * which the same size, version and error formats turn up again. No state is shared between cases,
 * so their order does not matter.
 */
#include "app/product_display_texts.h"

#include "app/install_errors.h"
#include "net/network_errors.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    // 9223372036854775808, one more than the largest signed 64-bit value. A byte count that passed
    // through a signed type on its way to the text would turn negative here.
    constexpr std::uint64_t twoToThe63 = std::uint64_t { 1 } << 63;

    // One byte count with the two texts expected for it, so that the plain size and the suffix are
    // checked against the same boundary values.
    struct SizeCase
    {
        std::string what;
        std::uint64_t bytes;
        const char* size;
        // Includes the leading blank and the parentheses, so that it can be appended to a sentence
        // as it is. It is empty below 1000 bytes, where nothing must be appended.
        const char* suffix;
    };

    class ByteSize : public ::testing::TestWithParam<SizeCase>
    {
    };

    // The two functions part ways below 1000 bytes: the plain size still reads "1kB" there, even
    // for 0, while the suffix is empty. From 1000 on the suffix is the same size in parentheses.
    TEST_P (ByteSize, ShowsTheSizeInDecimalUnitsAndItsSuffixFrom1000Bytes)
    {
        const auto& c = GetParam();
        EXPECT_EQ (formatByteSize (c.bytes), c.size);
        EXPECT_EQ (formatSizeSuffix (c.bytes), c.suffix);
    }

    // The values sit on both sides of each change of unit. Kilobytes and megabytes are whole and
    // round down, so 1999999 gives "1MB". Gigabytes and terabytes have two decimals and round to
    // the nearest, so 2 to the 63, which is 9223372.036... terabytes, ends in ".04". The unit is
    // chosen from the byte count before rounding: 999999999999 is still below a terabyte and
    // therefore reads "1000.00GB", not "1.00TB".
    INSTANTIATE_TEST_SUITE_P (
        DisplayTexts, ByteSize,
        ::testing::Values (SizeCase { "nothing", 0, "1kB", "" }, SizeCase { "999 bytes", 999, "1kB", "" },
                           SizeCase { "1000 bytes", 1000, "1kB", " (1kB)" },
                           SizeCase { "1999 bytes round down", 1999, "1kB", " (1kB)" },
                           SizeCase { "999999 bytes", 999999, "999kB", " (999kB)" },
                           SizeCase { "1000000 bytes", 1000000, "1MB", " (1MB)" },
                           SizeCase { "1999999 bytes round down", 1999999, "1MB", " (1MB)" },
                           SizeCase { "999999999 bytes", 999999999, "999MB", " (999MB)" },
                           SizeCase { "1000000000 bytes", 1000000000, "1.00GB", " (1.00GB)" },
                           SizeCase { "one and a half billion", 1500000000, "1.50GB", " (1.50GB)" },
                           SizeCase { "1250000000 bytes", 1250000000, "1.25GB", " (1.25GB)" },
                           SizeCase { "999999999999 bytes", 999999999999, "1000.00GB", " (1000.00GB)" },
                           SizeCase { "1000000000000 bytes", 1000000000000, "1.00TB", " (1.00TB)" },
                           SizeCase { "2 to the 63 is unsigned", twoToThe63, "9223372.04TB", " (9223372.04TB)" },
                           SizeCase { "the largest count", std::numeric_limits<std::uint64_t>::max(), "18446744.07TB",
                                      " (18446744.07TB)" }),
        test::NameFromWhat());

    // A percentage with a byte count, where a count of 0 means that there is no size to show.
    struct ProgressCase
    {
        std::string what;
        double percent;
        std::uint64_t bytes;
        const char* text;
    };

    class Progress : public ::testing::TestWithParam<ProgressCase>
    {
    };

    // The percentage is passed in and not worked out from the bytes, which serve only for the size
    // in front of it.
    TEST_P (Progress, ShowsThePercentWithOneDecimalAfterTheSizeWhenThereIsOne)
    {
        const auto& c = GetParam();
        EXPECT_EQ (formatProgress (c.percent, c.bytes), c.text);
    }

    // The size is left out only at 0 bytes. 999 bytes still give "1kB: ", unlike the suffix of the
    // previous suite, which stays empty until 1000.
    INSTANTIATE_TEST_SUITE_P (DisplayTexts, Progress,
                              ::testing::Values (ProgressCase { "gigabytes", 45.3, 1250000000, "1.25GB: 45.3%" },
                                                 ProgressCase { "no bytes", 12.34, 0, "12.3%" },
                                                 ProgressCase { "few bytes", 100.0, 999, "1kB: 100.0%" },
                                                 ProgressCase { "the start", 0.0, 0, "0.0%" }),
                              test::NameFromWhat());

    // A version and its tier with the one text expected for the pair.
    struct VersionCase
    {
        std::string what;
        juce::String version;
        cloud::Tier tier;
        const char* text;
    };

    class Version : public ::testing::TestWithParam<VersionCase>
    {
    };

    // The version decides first: without one the text is empty whatever the tier is. With one, the
    // text gets a "v" in front and, depending on the tier, the tier's name in parentheses behind.
    TEST_P (Version, NamesTheTierOnlyWhenItIsNeitherStableNorUnknown)
    {
        const auto& c = GetParam();
        EXPECT_EQ (formatVersion (c.version, c.tier), c.text);
    }

    // The first case pairs an empty version with beta to show that no lone "(beta)" is left over.
    // The last casts 4 to a tier and expects empty parentheses, so a value without a name counts
    // neither as stable nor as unknown.
    INSTANTIATE_TEST_SUITE_P (
        DisplayTexts, Version,
        ::testing::Values (VersionCase { "no version", "", cloud::Tier::beta, "" },
                           VersionCase { "unknown tier", "1.2.0", cloud::Tier::unknown, "v1.2.0" },
                           VersionCase { "stable", "1.2.0", cloud::Tier::stable, "v1.2.0" },
                           VersionCase { "beta", "1.2.0", cloud::Tier::beta, "v1.2.0 (beta)" },
                           VersionCase { "internal", "1.2.0", cloud::Tier::internal, "v1.2.0 (internal)" },
                           VersionCase { "a tier above 3 has no name", "1.2.0", static_cast<cloud::Tier> (4),
                                         "v1.2.0 ()" }),
        test::NameFromWhat());

    // An empty prefix means that the text begins the sentence, which is why its first letter is
    // then raised. With a prefix the text stays as it was.
    TEST (DisplayTexts, PrefixOrCapitaliseJoinsWithABlankOrCapitalisesTheFirstCharacterOnly)
    {
        EXPECT_EQ (prefixOrCapitalise ("v1.0", "installed and up to date"), "v1.0 installed and up to date");
        EXPECT_EQ (prefixOrCapitalise ("", "installed and up to date"), "Installed and up to date");
        // The rest of the text must keep its case: "iOS build" becomes "IOS build", not "Ios
        // build".
        EXPECT_EQ (prefixOrCapitalise ("", "iOS build"), "IOS build");
        EXPECT_EQ (prefixOrCapitalise ("", ""), "");
    }

    // The available version leads the sentence and may be missing; the installed one goes into the
    // second sentence.
    TEST (DisplayTexts, UpdateAvailableShowsTheSizeAndBothVersions)
    {
        EXPECT_EQ (formatUpdateAvailable (1250000000, "v1.0.0", "v1.1.0"),
                   "v1.1.0 update available (1.25GB). v1.0.0 installed.");
        // Two fallbacks at once: 999 bytes are too few for a size suffix, and the empty available
        // version makes the sentence start with a capital letter.
        EXPECT_EQ (formatUpdateAvailable (999, "v1.0.0", ""), "Update available. v1.0.0 installed.");
    }

    // A list of errors, in the order they were collected and possibly with repeats, and the single
    // string expected for it.
    struct ErrorNamesCase
    {
        std::string what;
        // Holds std::error_code, so a case can mix enumerators, which convert implicitly, with
        // codes made from plain numbers.
        std::vector<std::error_code> errors;
        const char* names;
    };

    class ErrorNames : public ::testing::TestWithParam<ErrorNamesCase>
    {
    };

    // Names are joined with a comma and no blank. The input order must not show through: 3, 1, 3
    // becomes the name of 1, then that of 3, once.
    TEST_P (ErrorNames, SortsByValueAndNamesEachOnce)
    {
        const auto& c = GetParam();
        EXPECT_EQ (joinErrorNames (c.errors), c.names);
    }

    // An empty list still yields a word, "Unknown", rather than an empty string. A number without
    // a name keeps its category and value, as in "Unknown (Install) 9", so that it can still be
    // told apart.
    INSTANTIATE_TEST_SUITE_P (
        DisplayTexts, ErrorNames,
        ::testing::Values (ErrorNamesCase { "none", {}, "Unknown" },
                           ErrorNamesCase { "one", { InstallError::Install_DiskFull }, "Install_DiskFull" },
                           ErrorNamesCase { "codes 3 1 3",
                                            { makeInstallError (3), makeInstallError (1), makeInstallError (3) },
                                            "Install_DownloadFail,Install_DiskFull" },
                           ErrorNamesCase {
                               "uninstall codes",
                               { UninstallError::Uninstall_ExecuteErr, UninstallError::Uninstall_DiskAccessFail },
                               "Uninstall_DiskAccessFail,Uninstall_ExecuteErr" },
                           ErrorNamesCase { "an unknown value", { makeInstallError (9) }, "Unknown (Install) 9" }),
        test::NameFromWhat());

    // Which category comes first is left open on purpose of the checks below, which look at each
    // group by itself. The ordering of std::error_code compares categories by address, so their
    // sequence is nothing to rely on.
    TEST (DisplayTexts, ErrorNamesOfSeveralCategoriesAreEachNamedOnceAndGroupedByCategory)
    {
        // Five errors with one repeat. The two install errors are given in descending order with
        // an uninstall error between them, so that only real grouping and sorting can bring them
        // together.
        const auto names =
            joinErrorNames ({ makeInstallError (3), makeUninstallError (1), makeInstallError (1),
                              make_error_code (UserFacingApiError::Api_NetworkErr), makeUninstallError (1) });

        // Finding both names as one piece proves that they are neighbours and in ascending order
        // of value, 1 before 3.
        EXPECT_TRUE (names.contains ("Install_DownloadFail,Install_DiskFull")) << names;
        // Four names from five errors: the repeated uninstall error counts once.
        EXPECT_EQ (juce::StringArray::fromTokens (names, ",", "").size(), 4) << names;
        // The first and the last position agree only if the name does not occur twice.
        for (const auto* name : { "Uninstall_DiskAccessFail", "Api_NetworkErr" })
            EXPECT_EQ (names.indexOf (name), names.lastIndexOf (name)) << names;
        // Needed besides the loop, because a name that is absent gives -1 for both positions and
        // would pass there.
        EXPECT_TRUE (names.contains ("Uninstall_DiskAccessFail")) << names;
        EXPECT_TRUE (names.contains ("Api_NetworkErr")) << names;
    }

    /** An installed stable 1.0.0 with stable 1.2.0 on offer, the case changing what it names. */
    struct EntryCase
    {
        // The tables name these fields with designated initialisers, which C++ accepts only in the
        // order of declaration. Moving a field here breaks the cases that set it.
        std::string what;
        ProductStatus status {};
        ProductJobStatus job {};
        juce::String installedVersion = "1.0.0";
        cloud::Tier installedTier = cloud::Tier::stable;
        juce::String availableVersion = "1.2.0";
        cloud::Tier availableTier = cloud::Tier::stable;
        // Read by the product status suite only, as the next field is by the job status suite; a
        // case fills in the one its suite compares.
        ProductStatusText productText {};
        JobStatusText jobText {};

        // Builds a fresh entry for each call. The product name is fixed, and the "freely
        // available" case expects it inside its text.
        ProductEntry entry() const
        {
            ProductEntry made;
            made.product.name = "Strata Drums";
            made.status = status;
            made.job = job;
            made.installedVersion = installedVersion;
            made.installedTier = installedTier;
            made.availableVersion = availableVersion;
            made.availableTier = availableTier;
            return made;
        }
    };

    class ProductStatusTexts : public ::testing::TestWithParam<EntryCase>
    {
    };

    // The name is a fixed identifier for the status, while the detail is the sentence with version
    // and size; both are compared.
    TEST_P (ProductStatusTexts, NameTheStatusAndDescribeItWithTheRightVersion)
    {
        const auto& c = GetParam();
        const auto text = makeProductStatusText (c.entry());
        EXPECT_EQ (text.name, c.productText.name);
        EXPECT_EQ (text.detail, c.productText.detail);
    }

    // Shared by the absent and the partial content cases, which differ in their name but must give
    // the same sentence.
    const juce::String missingFiles = "This product may not work correctly as some files could not be found";

    // Up-to-date texts carry the installed version, install and paused texts the available one,
    // and update texts both. The size also picks the wording of an available install: 999 bytes
    // read "ready to complete installation", 1000 read "available to download and install (1kB)".
    // A paused install keeps its sentence and only drops the size, and 2500000 bytes round down to
    // "2MB".
    INSTANTIATE_TEST_SUITE_P (
        DisplayTexts, ProductStatusTexts,
        ::testing::Values (
            EntryCase { .what = "none", .status = product_status::None {}, .productText = { "", "" } },
            EntryCase { .what = "up to date",
                        .status = product_status::UpToDate {},
                        .productText = { "upToDate", "v1.0.0 installed and up to date" } },
            EntryCase { .what = "up to date without a version",
                        .status = product_status::UpToDate {},
                        .installedVersion = "",
                        .productText = { "upToDate", "Installed and up to date" } },
            EntryCase { .what = "up to date on beta",
                        .status = product_status::UpToDate {},
                        .installedVersion = "2.0",
                        .installedTier = cloud::Tier::beta,
                        .productText = { "upToDate", "v2.0 (beta) installed and up to date" } },
            EntryCase { .what = "install available with 999 bytes",
                        .status = product_status::InstallAvailable { 999 },
                        .productText = { "installAvailable", "v1.2.0 ready to complete installation" } },
            EntryCase { .what = "install available with nothing without a version",
                        .status = product_status::InstallAvailable { 0 },
                        .availableVersion = "",
                        .productText = { "installAvailable", "Ready to complete installation" } },
            EntryCase { .what = "install available with 1000 bytes",
                        .status = product_status::InstallAvailable { 1000 },
                        .productText = { "installAvailable", "v1.2.0 available to download and install (1kB)" } },
            EntryCase { .what = "install available with gigabytes",
                        .status = product_status::InstallAvailable { 1250000000 },
                        .productText = { "installAvailable", "v1.2.0 available to download and install (1.25GB)" } },
            EntryCase { .what = "update available",
                        .status = product_status::UpdateAvailable { 1250000000 },
                        .productText = { "updateAvailable", "v1.2.0 update available (1.25GB). v1.0.0 installed." } },
            EntryCase { .what = "update available with few bytes on beta",
                        .status = product_status::UpdateAvailable { 10 },
                        .availableTier = cloud::Tier::beta,
                        .productText = { "updateAvailable", "v1.2.0 (beta) update available. v1.0.0 installed." } },
            EntryCase { .what = "freely available",
                        .status = product_status::FreelyAvailable {},
                        .productText = { "freelyAvailable", "Get Strata Drums now and it's yours forever" } },
            EntryCase { .what = "no install available",
                        .status = product_status::NoInstallAvailable {},
                        .productText = { "noInstallAvailable", "Platform not supported" } },
            EntryCase { .what = "content absent",
                        .status = product_status::ContentAbsent { true, 5000 },
                        .productText = { "contentAbsent", missingFiles } },
            EntryCase { .what = "content partial",
                        .status = product_status::ContentPartial { 5000 },
                        .productText = { "contentPartial", missingFiles } },
            EntryCase { .what = "install paused",
                        .status = product_status::InstallPaused { 2500000 },
                        .productText = { "installPaused", "v1.2.0 install paused: resume to finish (2MB)." } },
            EntryCase { .what = "install paused with few bytes without a version",
                        .status = product_status::InstallPaused { 999 },
                        .availableVersion = "",
                        .productText = { "installPaused", "Install paused: resume to finish." } }),
        test::NameFromWhat());

    class JobStatusTexts : public ::testing::TestWithParam<EntryCase>
    {
    };

    // Error names are compared too, so a case without a failure also proves that none are
    // reported.
    TEST_P (JobStatusTexts, NameTheJobAndDescribeItWithTheVersionItWorksOn)
    {
        const auto& c = GetParam();
        const auto text = makeJobStatusText (c.entry());
        EXPECT_EQ (text.name, c.jobText.name);
        EXPECT_EQ (text.detail, c.jobText.detail);
        EXPECT_EQ (text.errorNames, c.jobText.errorNames);
    }

    // A job that has been asked for but shows no progress yet: just the flag is set, errors and
    // progress keep their defaults.
    JobStatus pending()
    {
        JobStatus status;
        status.pending = true;
        return status;
    }

    // A job that ended with these errors. Neither the pending flag nor any progress is set, as
    // pending would win over the errors.
    JobStatus failed (ProductJob::Errors errors)
    {
        JobStatus status;
        status.errors = std::move (errors);
        return status;
    }

    // The bytes done are half the total whatever the percentage is. With 45.3 and 1250000000 they
    // stand at 50%, so the expected "1.25GB: 45.3%" shows that the text uses the given percentage
    // and the total, not the bytes done.
    JobStatus running (double percent, std::uint64_t totalBytes)
    {
        ProductJob::Progress progress;
        progress.percent = percent;
        progress.totalBytes = totalBytes;
        progress.bytesDone = totalBytes / 2;
        JobStatus status;
        status.progress = progress;
        return status;
    }

    // Installs name the available version and uninstalls the installed one, each with its own
    // tier. A failed job has an empty detail and speaks through its error names alone. The case
    // with both an error and the pending flag fixes the order of the tests: pending wins and the
    // error stays hidden. Percentages round to the nearest tenth, so 99.96 reads "100.0%" although
    // the job is still running.
    INSTANTIATE_TEST_SUITE_P (
        DisplayTexts, JobStatusTexts,
        ::testing::Values (
            EntryCase { .what = "no job", .job = job_status::None {}, .jobText = { "", "", "" } },
            EntryCase { .what = "install pending",
                        .job = job_status::Install { pending() },
                        .jobText = { "installPending", "v1.2.0 installing...", "" } },
            EntryCase { .what = "install pending is tested before its errors",
                        .job = job_status::Install { { { InstallError::Install_DiskFull }, {}, true } },
                        .jobText = { "installPending", "v1.2.0 installing...", "" } },
            EntryCase { .what = "install pending on beta",
                        .job = job_status::Install { pending() },
                        .availableTier = cloud::Tier::beta,
                        .jobText = { "installPending", "v1.2.0 (beta) installing...", "" } },
            EntryCase { .what = "install failed",
                        .job = job_status::Install { failed ({ makeInstallError (3), makeInstallError (1),
                                                               makeInstallError (3) }) },
                        .jobText = { "installFailed", "", "Install_DownloadFail,Install_DiskFull" } },
            EntryCase { .what = "installing",
                        .job = job_status::Install { running (45.3, 1250000000) },
                        .jobText = { "installing", "v1.2.0 installing 1.25GB: 45.3%", "" } },
            EntryCase { .what = "installing without bytes or a version",
                        .job = job_status::Install { running (12.34, 0) },
                        .availableVersion = "",
                        .jobText = { "installing", "Installing 12.3%", "" } },
            EntryCase { .what = "uninstall pending",
                        .job = job_status::Uninstall { pending() },
                        .jobText = { "uninstallPending", "v1.0.0 uninstalling...", "" } },
            EntryCase { .what = "uninstall failed",
                        .job = job_status::Uninstall { failed ({ UninstallError::Uninstall_FileMissing }) },
                        .jobText = { "uninstallFailed", "", "Uninstall_FileMissing" } },
            EntryCase { .what = "uninstalling",
                        .job = job_status::Uninstall { running (50.0, 0) },
                        .installedTier = cloud::Tier::internal,
                        .jobText = { "uninstalling", "v1.0.0 (internal) uninstalling 50.0%", "" } },
            EntryCase { .what = "uninstalling without a version",
                        .job = job_status::Uninstall { running (99.96, 2000) },
                        .installedVersion = "",
                        .jobText = { "uninstalling", "Uninstalling 2kB: 100.0%", "" } }),
        test::NameFromWhat());
} // namespace
} // namespace tolvin
