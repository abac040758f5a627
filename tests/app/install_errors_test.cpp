/*
 * Checks how install and uninstall failures become std::error_code values, and how a helper's
 * status number is turned into one of those errors. A first table pairs each code with the
 * category name and message text it must give, and a second pairs a status with the error expected
 * from each category. The cases share no state and can run in any order. Two plain tests then
 * cover comparison between the categories and the meaning of value zero.
 */
#include "app/install_errors.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <system_error>

namespace tolvin
{
namespace
{
    using tolvin::test::PrintTo;

    struct MessageCase
    {
        // Handed to the name generator at the end of the table; gtest needs distinct names within
        // a suite, so keep these texts distinct.
        std::string what;
        std::error_code code;
        const char* categoryName;
        std::string message;
    };

    class InstallErrorMessage : public ::testing::TestWithParam<MessageCase>
    {
    };

    TEST_P (InstallErrorMessage, NamesTheCategoryAndTheValuesIdentifier)
    {
        const auto& c = GetParam();
        // name() returns a const char*, so EXPECT_STREQ is needed to compare the characters;
        // EXPECT_EQ would compare two addresses.
        EXPECT_STREQ (c.code.category().name(), c.categoryName);
        EXPECT_EQ (c.code.message(), c.message);
    }

    // Named values run from 1 to 6 for install and 1 to 5 for uninstall. The numbers just outside
    // each range, and -1, must fall back to "Unknown (...) N" instead of failing. The two
    // enumerator cases take the implicit conversion from enum to std::error_code, which has to
    // pick the right category by itself.
    INSTANTIATE_TEST_SUITE_P (
        InstallErrors, InstallErrorMessage,
        ::testing::Values (
            MessageCase { "install 1", makeInstallError (1), "Install error", "Install_DownloadFail" },
            MessageCase { "install 2", makeInstallError (2), "Install error", "Install_DiskAccessFail" },
            MessageCase { "install 3", makeInstallError (3), "Install error", "Install_DiskFull" },
            MessageCase { "install 4", makeInstallError (4), "Install error", "Install_ExecuteErr" },
            MessageCase { "install 5", makeInstallError (5), "Install error", "Install_PrivelegeDenied" },
            MessageCase { "install 6", makeInstallError (6), "Install error", "Install_UserCancelledElevation" },
            MessageCase { "install 0 is unknown", makeInstallError (0), "Install error", "Unknown (Install) 0" },
            MessageCase { "install 7 is unknown", makeInstallError (7), "Install error", "Unknown (Install) 7" },
            MessageCase { "install minus 1 is unknown", makeInstallError (-1), "Install error",
                          "Unknown (Install) -1" },
            MessageCase { "install enumerator", InstallError::Install_DiskFull, "Install error", "Install_DiskFull" },
            MessageCase { "uninstall 1", makeUninstallError (1), "Uninstall error", "Uninstall_DiskAccessFail" },
            MessageCase { "uninstall 2", makeUninstallError (2), "Uninstall error", "Uninstall_FileMissing" },
            MessageCase { "uninstall 3", makeUninstallError (3), "Uninstall error", "Uninstall_ExecuteErr" },
            MessageCase { "uninstall 4", makeUninstallError (4), "Uninstall error", "Uninstall_PrivelegeDenied" },
            MessageCase { "uninstall 5", makeUninstallError (5), "Uninstall error",
                          "Uninstall_UserCancelledElevation" },
            MessageCase { "uninstall 0 is unknown", makeUninstallError (0), "Uninstall error",
                          "Unknown (Uninstall) 0" },
            MessageCase { "uninstall 6 is unknown", makeUninstallError (6), "Uninstall error",
                          "Unknown (Uninstall) 6" },
            MessageCase { "uninstall minus 1 is unknown", makeUninstallError (-1), "Uninstall error",
                          "Unknown (Uninstall) -1" },
            MessageCase { "uninstall enumerator", UninstallError::Uninstall_FileMissing, "Uninstall error",
                          "Uninstall_FileMissing" }),
        test::NameFromWhat());

    struct HelperStatusCase
    {
        int status;
        std::error_code install;
        std::error_code uninstall;
    };

    // gtest finds this overload through the type's namespace and uses it in failure output, where
    // it would otherwise have no readable form for the struct.
    void PrintTo (const HelperStatusCase& c, std::ostream* out)
    {
        *out << "helper status " << c.status;
    }

    class ErrorOfHelperStatus : public ::testing::TestWithParam<HelperStatusCase>
    {
    };

    TEST_P (ErrorOfHelperStatus, MapsTheStatusInBothCategories)
    {
        const auto& c = GetParam();
        EXPECT_EQ (installErrorFromHelperStatus (c.status), c.install);
        EXPECT_EQ (uninstallErrorFromHelperStatus (c.status), c.uninstall);
    }

    // Status numbers are not error values: status 5 becomes the cancelled error, which is install
    // value 6 but uninstall value 5. Statuses without a meaning of their own, negative ones
    // included, become ExecuteErr. For status 0 the expected {} is a default std::error_code, and
    // equality compares the category too, so makeInstallError (0) would not match it.
    INSTANTIATE_TEST_SUITE_P (
        InstallErrors, ErrorOfHelperStatus,
        ::testing::Values (
            HelperStatusCase { 0, {}, {} },
            HelperStatusCase { 1, InstallError::Install_PrivelegeDenied, UninstallError::Uninstall_PrivelegeDenied },
            HelperStatusCase { 5, InstallError::Install_UserCancelledElevation,
                               UninstallError::Uninstall_UserCancelledElevation },
            HelperStatusCase { 2, InstallError::Install_ExecuteErr, UninstallError::Uninstall_ExecuteErr },
            HelperStatusCase { 3, InstallError::Install_ExecuteErr, UninstallError::Uninstall_ExecuteErr },
            HelperStatusCase { 4, InstallError::Install_ExecuteErr, UninstallError::Uninstall_ExecuteErr },
            HelperStatusCase { 6, InstallError::Install_ExecuteErr, UninstallError::Uninstall_ExecuteErr },
            HelperStatusCase { -1, InstallError::Install_ExecuteErr, UninstallError::Uninstall_ExecuteErr },
            HelperStatusCase { 12, InstallError::Install_ExecuteErr, UninstallError::Uninstall_ExecuteErr }),
        [] (const auto& info)
        {
            // Test names may hold only letters, digits and underscores, so -1 is written as
            // "minus_1" while 12 stays "12".
            const int status = info.param.status;
            return (status < 0 ? "minus_" : "") + std::to_string (status < 0 ? -status : status);
        });

    TEST (InstallErrors, EqualValuesOfTheTwoCategoriesAreDifferentErrors)
    {
        // These statuses all give ExecuteErr, which is install value 4 and uninstall value 3, so
        // here the number differs as well as the category.
        for (const int status : { 2, 3, 4, 6 })
        {
            const auto install = installErrorFromHelperStatus (status);
            const auto uninstall = uninstallErrorFromHelperStatus (status);
            EXPECT_NE (install, uninstall) << "status " << status;
            EXPECT_NE (install.category(), uninstall.category()) << "status " << status;
        }
        // With the value 4 on both sides, only the category can make the codes differ.
        EXPECT_NE (makeInstallError (4), makeUninstallError (4));
        EXPECT_NE (makeInstallError (4), std::error_code (4, std::generic_category()));
        // std::errc::interrupted is an error condition, with value 4 on POSIX systems. This
        // comparison goes through the categories' equivalence functions, so it would catch a
        // category that maps its values to generic ones.
        EXPECT_NE (makeUninstallError (4), std::errc::interrupted);
        EXPECT_EQ (makeInstallError (4), InstallError::Install_ExecuteErr);
        // Standard categories compare by address, so each accessor must return the same object on
        // every call.
        EXPECT_EQ (&makeInstallError (1).category(), &userFacingInstallErrorCategory());
        EXPECT_EQ (&makeUninstallError (1).category(), &userFacingUninstallErrorCategory());
    }

    TEST (InstallErrors, ValueZeroOfEitherCategoryIsNoError)
    {
        // The bool conversion of std::error_code looks only at the value, so zero means no error
        // even with an install or uninstall category attached.
        EXPECT_FALSE (makeInstallError (0));
        EXPECT_FALSE (makeUninstallError (0));
        EXPECT_FALSE (installErrorFromHelperStatus (0));
        EXPECT_TRUE (installErrorFromHelperStatus (6));
    }
} // namespace
} // namespace tolvin
