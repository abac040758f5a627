/*
 * Keeps the sign-in's refresh token as a JSON record in a CredentialStore and reads it back as a
 * token or an error code. Saving and poisoning write the same item, so each replaces what the
 * other left there. Loading passes the stored text through refreshTokenFromRecord, which tells a
 * usable token from a poisoned or corrupt record. Two error categories carry the reasons for a
 * missing token.
 */
#include "net/credential_store.h"

#include "foundation/logging.h"
#include "foundation/nesting_limited_json.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace tolvin
{
namespace
{
    std::string unknownErrorMessage (int value)
    {
        return "Unknown error: " + std::to_string (value);
    }

    // Local time with milliseconds, then "Z" or the offset from UTC as "+hh:mm".
    // Record texts are written compact with members in key order; a text that
    // is not UTF-8 (a server's reason) is written with replacement characters
    // rather than throwing out of the sign-in.
    std::string recordText (const nlohmann::json& record)
    {
        return record.dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    std::string savedTimeNow()
    {
        return juce::Time::getCurrentTime().toISO8601 (true).toStdString();
    }
} // namespace

namespace Credential
{
    const char* Error::name() const noexcept
    {
        return "Credential error";
    }

    std::string Error::message (int value) const
    {
        switch (static_cast<ErrorCode> (value))
        {
            case ErrorCode::doesNotExistYet: return "Credential doesn't exist yet";
            case ErrorCode::forbidden: return "Credential forbidden";
        }
        // An error_code can hold a number outside the enum; 7, for example, gives "Unknown error:
        // 7".
        return unknownErrorMessage (value);
    }

    const std::error_category& errorCategory() noexcept
    {
        // std::error_category objects compare by address, so a second instance would make equal
        // codes compare as different.
        static const Error category;
        return category;
    }

    std::error_code make_error_code (ErrorCode code) noexcept
    {
        // doesNotExistYet has the value 0, so an error_code made from it converts to false.
        // Callers must look at which alternative the variant holds or compare with the code, not
        // test the error as a bool.
        return { static_cast<int> (code), errorCategory() };
    }

    CredentialOrError read (CredentialStore& store, const std::string& application, const std::string& credential)
    {
        return store.read (application, credential);
    }

    bool write (CredentialStore& store, const std::string& text)
    {
        if (store.write (applicationName, credentialName, text))
            return true;
        logCloudError ("Oauth: Could not save token in keychain");
        return false;
    }

    void clear (CredentialStore& store)
    {
        log (LoggerId::cloud, logInfo, "Oauth: Clearing credentials");
        // remove also returns false when there was no item, so the read that follows is what tells
        // a harmless miss from a token that stayed behind.
        if (store.remove (applicationName, credentialName))
            return;
        // A token left behind is a fault only where one can be read back.
        const auto left = store.read (applicationName, credentialName);
        // A null pointer here means that a text came back: the item is still stored, and the last
        // branch reports it.
        const auto* error = std::get_if<std::error_code> (&left);
        if (error != nullptr && *error == ErrorCode::doesNotExistYet)
            log (LoggerId::cloud, logInfo, "Oauth: No credential to clear");
        else if (error != nullptr && *error == ErrorCode::forbidden)
            log (LoggerId::cloud, logWarn, "Oauth: Couldn't clear credential: the keyring did not answer or is locked");
        else
            logCloudError ("Oauth: Couldn't clear credential: will receive invalid_grant later!");
    }
} // namespace Credential

const char* RefreshTokenError::name() const noexcept
{
    return "Refresh token error";
}

std::string RefreshTokenError::message (int value) const
{
    switch (static_cast<RefreshTokenErrorCode> (value))
    {
        case RefreshTokenErrorCode::poisoned: return "Refresh token poisoned";
        case RefreshTokenErrorCode::corrupt: return "Refresh token corrupt";
    }
    return unknownErrorMessage (value);
}

const std::error_category& refreshTokenErrorCategory() noexcept
{
    static const RefreshTokenError category;
    return category;
}

std::error_code make_error_code (RefreshTokenErrorCode code) noexcept
{
    // As with the other category, the first code (poisoned) is 0 and converts to false.
    return { static_cast<int> (code), refreshTokenErrorCategory() };
}

std::string makePoisonedRecord (const std::string& reason)
{
    // Each inner pair starts with a string, so nlohmann::json builds an object and not an array of
    // arrays: {"poisoned":true,"reason":"..."}.
    return recordText ({ { "poisoned", true }, { "reason", reason } });
}

CredentialOrError refreshTokenFromRecord (CredentialOrError stored)
{
    const auto* text = std::get_if<std::string> (&stored);
    if (text == nullptr)
        return stored;

    const auto record = parseNestingLimitedJson (*text);
    if (! record.is_object())
        return stored; // a bare token, as older versions stored it

    // The member's presence decides, not its value, and it is looked at before the token: a record
    // holding both never gives its token out.
    if (record.contains ("poisoned"))
    {
        const auto reason = record.find ("reason");
        // A poisoned record whose reason is missing or not a string is reported as corrupt; either
        // way no token is returned.
        if (reason == record.end() || ! reason->is_string())
            return make_error_code (RefreshTokenErrorCode::corrupt);
        logCloudError ("Oauth: Refresh token poisoned by: {}", reason->get<std::string>());
        return make_error_code (RefreshTokenErrorCode::poisoned);
    }

    const auto token = record.find ("token");
    if (token == record.end() || ! token->is_string())
        return make_error_code (RefreshTokenErrorCode::corrupt);
    return token->get<std::string>();
}

bool saveRefreshToken (CredentialStore& store, const std::string& refreshToken)
{
    // The time is stored beside the token, but refreshTokenFromRecord does not look at it.
    return Credential::write (store, recordText ({ { "token", refreshToken }, { "saved", savedTimeNow() } }));
}

void poisonRefreshToken (CredentialStore& store, const std::string& reason)
{
    log (LoggerId::cloud, logInfo, "Oauth: Poisoning credentials");
    // Overwriting the item, instead of removing it, lets the next load report poisoned rather than
    // doesNotExistYet.
    Credential::write (store, makePoisonedRecord (reason));
}

CredentialOrError loadRefreshToken (CredentialStore& store)
{
    return refreshTokenFromRecord (Credential::read (store, Credential::applicationName, Credential::credentialName));
}
} // namespace tolvin
