#include "app/helper_caller_id.h"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <fmt/format.h>
#include <random>

namespace tolvin
{
namespace
{
    constexpr std::size_t longestCallerId = 64;
    constexpr std::size_t randomBytes = 8;
    constexpr std::size_t longestUserPart = longestCallerId - 2 * randomBytes;

    bool isCallerIdCharacter (char ch)
    {
        return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
               || ch == '-';
    }
} // namespace

std::string makeHelperCallerId (std::string_view userName)
{
    std::string id;
    for (const char ch : userName.substr (0, longestUserPart))
        id += isCallerIdCharacter (ch) ? ch : '_';

    std::array<unsigned char, randomBytes> bytes {};
    if (RAND_bytes (bytes.data(), static_cast<int> (bytes.size())) != 1)
    {
        // OpenSSL's generator is seeded by the kernel and does not fail in
        // practice; the random device keeps the ID unguessable if it ever does.
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char> (device());
    }
    for (const auto byte : bytes)
        id += fmt::format ("{:02x}", byte);
    return id;
}
} // namespace tolvin
