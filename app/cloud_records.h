#pragma once

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// The records of the product web API's replies. They are only read: each has
// a from_json reader (nlohmann-json's hook), which throws nlohmann-json's
// type, out-of-range or other error on a value it cannot take; nothing
// writes them back. Keys a record does not list are ignored.
namespace tolvin::cloud
{
/** The platforms a release or file is built for, as bit unions: Linux 1,
    Windows 2, macOS on x64 4, macOS on arm64 8. */
enum class Platform : std::int32_t
{
    unknown = 0,
    linux_x64 = 1,
    windows_x64 = 2,
    macos_x64 = 4,
    macos_arm64 = 8,
    macos_universal = 12,
    any = 15
};

/** The platform this program runs on; with `any` the two values it takes as its own. */
inline constexpr Platform ownPlatform = Platform::linux_x64;

/** A release channel. */
enum class Tier : std::int32_t
{
    unknown = 0,
    internal = 1,
    beta = 2,
    stable = 3
};

/** What a downloadable file is. */
enum class ArtifactCategory : std::int32_t
{
    unknown = 0,
    content = 1,
    vst = 2,
    au = 3,
    aax = 4,
    standalone = 5
};

/** Which kinds of file a release has. */
enum class ArtifactTypes : std::int32_t
{
    none = 0,
    content = 1,
    executable = 2,
    contentAndExecutable = 3
};

/** A SHA-256 digest. */
using Sha256 = std::array<std::uint8_t, 32>;

/** The maker of a product. */
struct Company
{
    juce::Uuid id;
    juce::String name;
    std::optional<juce::String> logoUrl;
    std::optional<juce::String> homepageUrl;
};

struct Product
{
    juce::Uuid id;
    juce::String name;
    juce::String iconUrl;
    juce::String url;
    /** Names the product's preference files and manifest: always one plain path component. */
    juce::String bundleId;
    Company company;
};

/** One release of a product. */
struct Iteration
{
    juce::Uuid id;
    juce::String versionString;
    std::vector<Platform> platforms;
    std::optional<juce::Time> releasedAt;
    ArtifactTypes artifactTypes = ArtifactTypes::none;
    Tier tier = Tier::unknown;
};

/** One downloadable file of a release. */
struct Artifact
{
    juce::Uuid id;
    Sha256 sha256 {};
    std::uint64_t size = 0;
    juce::String destinationPath;
    bool isExecutable = false;
    Platform platform = Platform::unknown;
    ArtifactCategory category = ArtifactCategory::unknown;
};

/** One element of the library list. */
struct ProductOwned
{
    Product product;
    Iteration iteration;
    std::vector<Artifact> artifacts;
};

/** One element of the discover list: the first product and iteration of its arrays. */
struct ProductDiscover
{
    Product product;
    Iteration iteration;
};

/** One installer of the self-update manifest. */
struct Installer
{
    juce::String sourcePath;
    Sha256 sha256 {};
    std::uint64_t size = 0;
    Platform platform = Platform::unknown;
};

/** "internal", "beta" or "stable"; the empty text for any other value. This
    is how the preference files store a tier. */
juce::String toString (Tier tier);

/** The platform's text in the web API ("linux_x64" ...); the empty text for `unknown` and other values. */
juce::String toString (Platform platform);

/** A string, compared exactly; an unknown text gives `unknown`. */
void from_json (const nlohmann::json& value, Platform& platform);
/** A string, compared exactly; an unknown text gives `unknown`. */
void from_json (const nlohmann::json& value, ArtifactCategory& category);
/** Anything: a string compared without case, everything else `unknown`. */
void from_json (const nlohmann::json& value, Tier& tier);
/** Anything: each "content" or "executable" of an array, in order, joins
    the other kind when that stands alone and else stands alone itself (so
    "content", "executable", "content" gives content); other values give `none`. */
void from_json (const nlohmann::json& value, ArtifactTypes& types);

void from_json (const nlohmann::json& value, Company& company);
void from_json (const nlohmann::json& value, Product& product);
void from_json (const nlohmann::json& value, Iteration& iteration);
void from_json (const nlohmann::json& value, Artifact& artifact);
void from_json (const nlohmann::json& value, ProductOwned& owned);
void from_json (const nlohmann::json& value, ProductDiscover& discover);
void from_json (const nlohmann::json& value, Installer& installer);
} // namespace tolvin::cloud
