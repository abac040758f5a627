#pragma once

#include <memory>
#include <string>
#include <system_error>
#include <variant>

namespace tolvin
{
/** A stored text, or the error of Credential::Error or RefreshTokenError that
    says why there is none. */
using CredentialOrError = std::variant<std::string, std::error_code>;

/** Where the sign-in keeps the one secret it carries between runs. An item is
    named by the application and the credential's own name. Implementations
    are safe to call from any thread: the sign-in calls them under its lock,
    and a token reply that outlives the sign-in saves from the HTTP thread. */
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    /** The text stored under the name; Credential::Error 0 when there is none,
        1 when the store cannot be read. */
    virtual CredentialOrError read (const std::string& applicationName, const std::string& credentialName) = 0;
    /** Stores the text under the name in place of what was there; false when it could not. */
    virtual bool write (const std::string& applicationName, const std::string& credentialName,
                        const std::string& text) = 0;
    /** Deletes the item; false when it could not, also when there was none. */
    virtual bool remove (const std::string& applicationName, const std::string& credentialName) = 0;
};

/** The process's store: the desktop's keyring (the Secret Service). When no
    keyring can take the token it is kept in memory until the program ends,
    with one warning, never in a file; reads then answer from that memory.
    Every call gives the same store. */
std::shared_ptr<CredentialStore> platformCredentialStore();

/** A new keyring store with a memory of its own, as a new run of the program
    would have it; for tests. */
std::unique_ptr<CredentialStore> makePlatformCredentialStore();

namespace Credential
{
    /** The application and credential names of the sign-in's item. */
    inline constexpr const char* applicationName = "Tolvin Vesk";
    inline constexpr const char* credentialName = "Authentication Token";

    /** Why a credential could not be read. */
    enum class ErrorCode : int
    {
        doesNotExistYet = 0, ///< "Credential doesn't exist yet"
        forbidden = 1        ///< "Credential forbidden": no keyring answered, or it is locked
    };

    /** The category of ErrorCode values. */
    class Error : public std::error_category
    {
    public:
        const char* name() const noexcept override;
        /** The value's text, or "Unknown error: " followed by the value. */
        std::string message (int value) const override;
    };

    /** The one instance of the category; any thread. */
    const std::error_category& errorCategory() noexcept;

    /** Lets an ErrorCode convert to a std::error_code. */
    std::error_code make_error_code (ErrorCode code) noexcept;

    /** The text of the named item, or its error. */
    CredentialOrError read (CredentialStore& store, const std::string& application, const std::string& credential);
    /** Writes a record text into the sign-in's item; logs and returns false when it could not. */
    bool write (CredentialStore& store, const std::string& text);
    /** Deletes the sign-in's item; a failure (also when there is none) is logged. */
    void clear (CredentialStore& store);
} // namespace Credential

/** Why a stored refresh token cannot be used. */
enum class RefreshTokenErrorCode : int
{
    poisoned = 0, ///< "Refresh token poisoned": the service rejected it
    corrupt = 1   ///< "Refresh token corrupt": the record holds no usable token
};

/** The category of RefreshTokenErrorCode values. */
class RefreshTokenError : public std::error_category
{
public:
    const char* name() const noexcept override;
    /** The value's text, or "Unknown error: " followed by the value. */
    std::string message (int value) const override;
};

/** The one instance of the category; any thread. */
const std::error_category& refreshTokenErrorCategory() noexcept;

/** Lets a RefreshTokenErrorCode convert to a std::error_code. */
std::error_code make_error_code (RefreshTokenErrorCode code) noexcept;

/** The record text that stops the silent use of a token the service rejected;
    the reason is the failure that rejected it (may be empty). */
std::string makePoisonedRecord (const std::string& reason);
/** The refresh token of a stored record, or why there is none: an error of the
    read passes through, a poisoned record (logged with its reason) or one
    without a usable token gives RefreshTokenError; a text that is not a JSON
    object is a bare token, as older versions stored it. */
CredentialOrError refreshTokenFromRecord (CredentialOrError stored);

/** Stores the refresh token with the time of saving; false when it could not. */
bool saveRefreshToken (CredentialStore& store, const std::string& refreshToken);
/** Replaces the stored token by a marker that stops its silent use; the reason
    is the failure that rejected it (may be empty). */
void poisonRefreshToken (CredentialStore& store, const std::string& reason);
/** The stored refresh token, or why there is none: Credential::Error as read
    gives it, or RefreshTokenError for a poisoned or unusable record. */
CredentialOrError loadRefreshToken (CredentialStore& store);
} // namespace tolvin

template <>
struct std::is_error_code_enum<tolvin::Credential::ErrorCode> : std::true_type
{
};

template <>
struct std::is_error_code_enum<tolvin::RefreshTokenErrorCode> : std::true_type
{
};
