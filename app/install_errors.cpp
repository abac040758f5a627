/*
 * Turns install and uninstall failures into std::error_code values of two categories, and those
 * values back into text. A helper status passes through a switch to an enumerator, which
 * make_error_code() converts into a code carrying its category. Asking that code for its message
 * leads to the category's message(), which looks the value up in an array of identifiers through
 * messageOf().
 */
#include "app/install_errors.h"

#include "foundation/error_code_identifiers.h"

#include <array>
#include <cstddef>

namespace tolvin
{
namespace
{
    // Helper client statuses with a code of their own; every other failure is
    // an execute error.
    constexpr int helperSuccess = 0;
    constexpr int helperPrivilegeDenied = 1;
    constexpr int helperElevationDeclined = 5;

    // The identifier of a value counted from 1 in the category's list, else
    // "Unknown (Word) " and the value.
    template <std::size_t count>
    std::string messageOf (const std::array<const juce::Identifier*, count>& names, const char* categoryWord, int value)
    {
        // The lower bound is tested first, so a zero or negative value never reaches the unsigned
        // cast. With the six install names, 6 reads index 5, while 0 and 7 give the text with the
        // number, such as "Unknown (Install) 7".
        if (value >= 1 && static_cast<std::size_t> (value) <= count)
            return names[static_cast<std::size_t> (value - 1)]->toString().toStdString();
        return errorCodeIds::Unknown.toString().toStdString() + " (" + categoryWord + ") " + std::to_string (value);
    }
} // namespace

const char* UserFacingInstallError::name() const noexcept
{
    return "Install error";
}

std::string UserFacingInstallError::message (int value) const
{
    // Position decides the meaning: index n belongs to the InstallError of value n + 1, so the
    // order must stay that of the enumeration. The deduced array size is also the upper bound in
    // messageOf().
    static const std::array names {
        &errorCodeIds::Install_DownloadFail,    &errorCodeIds::Install_DiskAccessFail,
        &errorCodeIds::Install_DiskFull,        &errorCodeIds::Install_ExecuteErr,
        &errorCodeIds::Install_PrivelegeDenied, &errorCodeIds::Install_UserCancelledElevation
    };
    return messageOf (names, "Install", value);
}

const char* UserFacingUninstallError::name() const noexcept
{
    return "Uninstall error";
}

std::string UserFacingUninstallError::message (int value) const
{
    static const std::array names { &errorCodeIds::Uninstall_DiskAccessFail, &errorCodeIds::Uninstall_FileMissing,
                                    &errorCodeIds::Uninstall_ExecuteErr, &errorCodeIds::Uninstall_PrivelegeDenied,
                                    &errorCodeIds::Uninstall_UserCancelledElevation };
    return messageOf (names, "Uninstall", value);
}

const std::error_category& userFacingInstallErrorCategory() noexcept
{
    // Error codes compare their categories by address, so all install codes must refer to this one
    // object.
    static const UserFacingInstallError category;
    return category;
}

const std::error_category& userFacingUninstallErrorCategory() noexcept
{
    static const UserFacingUninstallError category;
    return category;
}

std::error_code makeInstallError (int value) noexcept
{
    return { value, userFacingInstallErrorCategory() };
}

std::error_code makeUninstallError (int value) noexcept
{
    return { value, userFacingUninstallErrorCategory() };
}

std::error_code make_error_code (InstallError error) noexcept
{
    return makeInstallError (static_cast<int> (error));
}

std::error_code make_error_code (UninstallError error) noexcept
{
    return makeUninstallError (static_cast<int> (error));
}

std::error_code installErrorFromHelperStatus (int status) noexcept
{
    switch (status)
    {
        // An empty code has the value 0 and tests false, so a caller can use the result as a
        // condition.
        case helperSuccess: return {};
        case helperPrivilegeDenied: return InstallError::Install_PrivelegeDenied;
        case helperElevationDeclined: return InstallError::Install_UserCancelledElevation;
        default: return InstallError::Install_ExecuteErr;
    }
}

// The same status gets different numbers in the two categories: 5 becomes 6 for an install but 5
// for an uninstall, so a value means nothing without its category.
std::error_code uninstallErrorFromHelperStatus (int status) noexcept
{
    switch (status)
    {
        case helperSuccess: return {};
        case helperPrivilegeDenied: return UninstallError::Uninstall_PrivelegeDenied;
        case helperElevationDeclined: return UninstallError::Uninstall_UserCancelledElevation;
        default: return UninstallError::Uninstall_ExecuteErr;
    }
}
} // namespace tolvin
