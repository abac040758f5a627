-- vesk.error_texts: what the window says for each error name that the
-- program's native side writes into an errorCode (sign-in, web API, install
-- and uninstall), in words a user can act on.

local texts = {
    Unknown = "Something went wrong. Please try again, and contact support if it keeps happening.",

    Auth_TokenInaccessible = "Your saved sign-in could not be read from the system keyring. Please sign in again.",
    Auth_TokenNotWritten = "Your sign-in could not be saved to the system keyring. "
        .. "Check that the keyring is unlocked, then try again.",
    Auth_NetworkErr = "The sign-in service could not be reached. Check your internet connection and try again.",
    Auth_ServerErr = "The sign-in service is having trouble right now. Please try again in a few minutes.",
    Auth_FailedToLaunchBrowser = "Your web browser could not be opened to sign in. "
        .. "Check that a default browser is set, then try again.",
    Auth_AuthenticationFailed = "Signing in did not succeed. Please try again.",
    Auth_StateMismatch = "That sign-in link was not started here or has expired. Please sign in again.",
    Auth_BadApiUsage = "Tolvin Vesk could not complete the sign-in. Please update the app or contact support.",

    Api_ServerErr = "The Tolvin service is having trouble right now. Please try again in a few minutes.",
    Api_NetworkErr = "You appear to be offline. Check your internet connection; "
        .. "Tolvin Vesk will reconnect by itself.",
    Api_AuthErr = "Your session has expired. Please sign out and sign in again.",
    Api_ProtocolErr = "The answer from the server could not be read. "
        .. "Check your network: a sign-in page of the network may be in the way.",

    Install_DownloadFail = "The download did not complete. Check your connection and try again.",
    Install_DiskAccessFail = "The install folder cannot be written to. Choose another folder or check its permissions.",
    Install_DiskFull = "There is not enough free space on the drive. Free some space or choose another folder.",
    Install_ExecuteErr = "The installer did not finish. Please try again.",
    Install_PrivelegeDenied = "Tolvin Vesk was not allowed to install. Grant it permission when asked, then try again.",
    Install_UserCancelledElevation = "The install was stopped because permission was not given.",

    Uninstall_DiskAccessFail = "Some files could not be removed. Check the folder's permissions and try again.",
    Uninstall_FileMissing = "Some files were already gone; the rest were removed.",
    Uninstall_ExecuteErr = "The uninstaller did not finish. Please try again.",
    Uninstall_PrivelegeDenied = "Tolvin Vesk was not allowed to uninstall. "
        .. "Grant it permission when asked, then try again.",
    Uninstall_UserCancelledElevation = "The uninstall was stopped because permission was not given.",
}

local errorTexts = {}

-- Every known name, for checks that each has its text.
errorTexts.names = {}
for name in pairs (texts) do
    errorTexts.names[#errorTexts.names + 1] = name
end
table.sort (errorTexts.names)

-- The text for one error name; a name this version does not know (such as
-- "Unknown (Install) 9") reads as "Unknown".
function errorTexts.forName (name)
    return texts[name] or texts.Unknown
end

-- The texts for an errorCode as the native side writes it: one name, or
-- several joined by commas ("Install_DownloadFail,Install_DiskFull"), each text
-- once and in order; nil for an empty or absent code.
function errorTexts.forCode (code)
    if code == nil or code == "" then
        return nil
    end
    local seen, lines = {}, {}
    for name in string.gmatch (code, "[^,]+") do
        local text = errorTexts.forName (name:match ("^%s*(.-)%s*$"))
        if not seen[text] then
            seen[text] = true
            lines[#lines + 1] = text
        end
    end
    return table.concat (lines, " ")
end

return errorTexts
