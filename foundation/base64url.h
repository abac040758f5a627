#pragma once

#include <exception>
#include <string>

namespace tolvin
{
/** A text checked to be base64url (A-Z, a-z, 0-9, '-', '_'; one or two '='
    at the end of a text whose length is a multiple of 4), kept unchanged. */
class Base64Url
{
public:
    /** Thrown for a text that is not base64url. */
    struct BadFormatException : std::exception
    {
    };

    /** Checks and keeps the text; throws BadFormatException when it is not base64url. */
    explicit Base64Url (std::string encoded);

    /** The text as given, padding included. */
    const std::string& getText() const noexcept { return text; }

private:
    std::string text;
};
} // namespace tolvin
