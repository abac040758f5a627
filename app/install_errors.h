#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace tolvin
{
/** Why an install or update failed, as the user interface names it; each
    value's message is the identifier under which the scripts find the text. */
enum class InstallError : int
{
    Install_DownloadFail = 1,          ///< no download URL, or a download failed
    Install_DiskAccessFail = 2,        ///< the content folder or a preference file could not be written
    Install_DiskFull = 3,              ///< too little free space for the downloads
    Install_ExecuteErr = 4,            ///< the helper could not run the installer
    Install_PrivelegeDenied = 5,       ///< helper status 1
    Install_UserCancelledElevation = 6 ///< the user declined the administrator prompt
};

/** Why an uninstall failed, as the user interface names it. */
enum class UninstallError : int
{
    Uninstall_DiskAccessFail = 1,        ///< a recorded file could not be deleted and is still there
    Uninstall_FileMissing = 2,           ///< a recorded file could not be deleted and is gone
    Uninstall_ExecuteErr = 3,            ///< the helper could not run the uninstaller
    Uninstall_PrivelegeDenied = 4,       ///< helper status 1
    Uninstall_UserCancelledElevation = 5 ///< the user declined the administrator prompt
};

/** The category of InstallError values, named "Install error". */
class UserFacingInstallError : public std::error_category
{
public:
    const char* name() const noexcept override;
    /** The value's identifier, or "Unknown (Install) " followed by the value. */
    std::string message (int value) const override;
};

/** The category of UninstallError values, named "Uninstall error". */
class UserFacingUninstallError : public std::error_category
{
public:
    const char* name() const noexcept override;
    /** The value's identifier, or "Unknown (Uninstall) " followed by the value. */
    std::string message (int value) const override;
};

/** The one instance of each category; any thread. */
const std::error_category& userFacingInstallErrorCategory() noexcept;
const std::error_category& userFacingUninstallErrorCategory() noexcept;

/** A code of the install category with any value, known or not. */
std::error_code makeInstallError (int value) noexcept;
/** A code of the uninstall category with any value, known or not. */
std::error_code makeUninstallError (int value) noexcept;

/** Let the enumerations convert to std::error_code. */
std::error_code make_error_code (InstallError error) noexcept;
std::error_code make_error_code (UninstallError error) noexcept;

/** The install error of a helper client status: none for 0, the denied
    privilege for 1, the cancelled elevation for 5, else the execute error. */
std::error_code installErrorFromHelperStatus (int status) noexcept;
/** The uninstall error of a helper client status, by the same rule. */
std::error_code uninstallErrorFromHelperStatus (int status) noexcept;
} // namespace tolvin

template <>
struct std::is_error_code_enum<tolvin::InstallError> : std::true_type
{
};

template <>
struct std::is_error_code_enum<tolvin::UninstallError> : std::true_type
{
};
