#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvin
{
/** The characters of states and code verifiers, in this order. */
inline constexpr std::string_view pkceAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-._~";

/** The length of a state and of a code verifier. */
inline constexpr std::size_t pkceTextLength = 64;

/** A fresh state or code verifier: pkceTextLength characters of pkceAlphabet,
    each drawn uniformly from OpenSSL's generator. Empty when the generator
    fails. */
std::optional<std::string> makePkceText();

/** The S256 challenge of a verifier: its SHA-256 in Base64Url without the
    trailing "=" (43 characters). Empty when no digest could be computed. */
std::optional<std::string> makeCodeChallenge (std::string_view verifier);
} // namespace tolvin
