/*
 * Turns parsed JSON into the API's records through from_json overloads that nlohmann-json finds by
 * argument type, so reading an owned product runs down into its product, company, iteration and
 * artifacts. Required keys throw when they are missing, while optional ones leave the member as it
 * was. Small readers check the single values and throw the library's own exceptions, which pass up
 * through the enclosing records. Members are assigned one after another, so a throw can leave the
 * target partly filled. An unrecognised platform, category or tier text does not throw but becomes
 * unknown.
 */
#include "app/cloud_records.h"

#include "foundation/sha256_hex.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tolvin::cloud
{
namespace
{
    using nlohmann::json;

    /** A value that has the right kind but cannot be taken fails like one of
        the wrong kind, so that a list reader refuses the whole list. */
    [[noreturn]] void refuse (const json& value, const std::string& reason)
    {
        // Shares the base json::exception with the library's type and range errors, so one catch
        // of that base takes both.
        throw json::other_error::create (501, reason, &value);
    }

    /** The value of a key that must be present. */
    const json& required (const json& object, const char* key)
    {
        // Also throws when the value is not an object at all, not just when the key is missing.
        return object.at (key);
    }

    /** The value of an optional key, or null when it is missing or null. */
    const json* present (const json& object, const char* key)
    {
        // On a value that is not an object, find gives end, so the key simply counts as missing.
        // The returned pointer refers into the object and must not outlive it.
        const auto found = object.find (key);
        return found == object.end() || found->is_null() ? nullptr : &*found;
    }

    juce::String readText (const json& value)
    {
        const auto text = value.get<std::string>();
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }

    /** Sets the member (a text or an optional one) when the key is present and not null. */
    template <typename Member>
    void readOptionalText (const json& object, const char* key, Member& member)
    {
        // A reused record keeps its earlier text when the key is missing or null.
        if (const auto* found = present (object, key))
            member = readText (*found);
    }

    juce::Uuid readIdentifier (const json& value)
    {
        return juce::Uuid (readText (value));
    }

    bool readFlag (const json& value)
    {
        // Only true and false pass; 0, 1 and "true" throw.
        return value.get<bool>();
    }

    /** Sizes above this are not whole numbers in a double any more, so no real
        file has one. */
    constexpr double largestCount = 9007199254740992.0; // 2^53

    std::uint64_t readCount (const json& value)
    {
        if (! value.is_number())
            throw json::type_error::create (302, std::string ("type must be number, but is ") + value.type_name(),
                                            &value);
        // The unsigned test comes first because is_number_integer is also true for unsigned
        // values. -1 fails in the signed branch, 1e3 is a double and gives 1000, and 2^53 + 1
        // written as an integer is refused. The double is checked before the conversion below,
        // since converting one outside the target's range is undefined.
        const auto inRange = value.is_number_unsigned() ? value.get<std::uint64_t>() <= std::uint64_t (largestCount)
                             : value.is_number_integer()
                                 ? value.get<std::int64_t>() >= 0
                                 : value.get<double>() >= 0 && value.get<double>() <= largestCount;
        if (! inRange)
            refuse (value, "count out of range");
        return value.get<std::uint64_t>();
    }

    Sha256 readDigest (const json& value)
    {
        const auto digest = sha256FromHexText (value.get<std::string>());
        // An artifact or installer that reads without a throw therefore has a full 32-byte digest.
        if (! digest)
            refuse (value, "digest is not 64 hexadecimal digits");
        return *digest;
    }

    constexpr std::size_t longestBundleId = 200;

    /** A bundle identifier names files and folders, so it must be one plain path
        component: letters, digits, ".", "-" and "_", not starting with ".". */
    juce::String readBundleId (const json& value)
    {
        const auto text = value.get<std::string>();
        const auto isPlain = [] (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
                   || c == '_';
        };
        // The empty test must come before front(), which is undefined on an empty string.
        // "maker.synth-2" passes; "..", ".synth" and "a/b" are refused, as is anything beyond
        // ASCII, because its bytes fail isPlain.
        if (text.empty() || text.size() > longestBundleId || text.front() == '.'
            || ! std::all_of (text.begin(), text.end(), isPlain))
            refuse (value, "bundle_id is not a plain name");
        return readText (value);
    }

    /** The first element of an array that must have one. */
    const json& firstElement (const json& array)
    {
        // The kind is checked first because front() on an object or a plain value would return
        // something instead of failing. On an empty array it would be undefined, hence the second
        // check.
        if (! array.is_array())
            throw json::type_error::create (
                305, std::string ("cannot use operator[] with a numeric argument with ") + array.type_name(), &array);
        if (array.empty())
            refuse (array, "array is empty");
        return array.front();
    }

    /** In the order they are compared. */
    constexpr std::pair<std::string_view, Platform> platformNames[] = {
        { "any", Platform::any },
        { "macos_universal", Platform::macos_universal },
        { "macos_arm64", Platform::macos_arm64 },
        { "macos_x64", Platform::macos_x64 },
        { "windows_x64", Platform::windows_x64 },
        { "linux_x64", Platform::linux_x64 },
    };

    template <typename Enumeration, std::size_t size>
    Enumeration lookUp (const std::pair<std::string_view, Enumeration> (&table)[size], const json& value)
    {
        const auto text = value.get<std::string>();
        for (const auto& [name, enumerator] : table)
            if (name == text)
                return enumerator;
        // A name the table lacks is not an error, so one new platform or category does not cost
        // the caller the whole list. A value that is not a string has already thrown above.
        return Enumeration::unknown;
    }
} // namespace

juce::String toString (Tier tier)
{
    // The tier reader compares against these texts too, so changing one changes both what is
    // written and what is recognised.
    switch (tier)
    {
        case Tier::internal: return "internal";
        case Tier::beta: return "beta";
        case Tier::stable: return "stable";
        case Tier::unknown: break;
    }
    return {};
}

juce::String toString (Platform platform)
{
    // Only values with a row of their own have a text: linux_x64 and windows_x64 joined, 3, give
    // the empty text.
    for (const auto& [name, enumerator] : platformNames)
        if (enumerator == platform)
            return juce::String (name.data(), name.size());
    return {};
}

void from_json (const json& value, Platform& platform)
{
    platform = lookUp (platformNames, value);
}

void from_json (const json& value, ArtifactCategory& category)
{
    static constexpr std::pair<std::string_view, ArtifactCategory> names[] = {
        { "content", ArtifactCategory::content },
        { "vst", ArtifactCategory::vst },
        { "au", ArtifactCategory::au },
        { "aax", ArtifactCategory::aax },
        { "standalone", ArtifactCategory::standalone },
    };
    category = lookUp (names, value);
}

void from_json (const json& value, Tier& tier)
{
    // Set before the first return, so a reused record does not keep an old tier when the value is
    // a number, null or an unknown text.
    tier = Tier::unknown;
    if (! value.is_string())
        return;
    const auto text = readText (value);
    for (const auto candidate : { Tier::stable, Tier::beta, Tier::internal })
        if (text.equalsIgnoreCase (toString (candidate)))
        {
            tier = candidate;
            return;
        }
}

void from_json (const json& value, ArtifactTypes& types)
{
    types = ArtifactTypes::none;
    if (! value.is_array())
        return;
    for (const auto& element : value)
    {
        // This compares JSON values, so a number or null in the array matches neither text and is
        // skipped without a throw. A repeated kind changes nothing while it stands alone:
        // "executable", "executable" stays executable.
        if (element == "content")
            types = types == ArtifactTypes::executable ? ArtifactTypes::contentAndExecutable : ArtifactTypes::content;
        else if (element == "executable")
            types = types == ArtifactTypes::content ? ArtifactTypes::contentAndExecutable : ArtifactTypes::executable;
    }
}

void from_json (const json& value, Company& company)
{
    company.id = readIdentifier (required (value, "id"));
    company.name = readText (required (value, "name"));
    readOptionalText (value, "logo_url", company.logoUrl);
    readOptionalText (value, "homepage_url", company.homepageUrl);
}

void from_json (const json& value, Product& product)
{
    product.id = readIdentifier (required (value, "id"));
    product.name = readText (required (value, "name"));
    product.bundleId = readBundleId (required (value, "bundle_id"));
    // The company is read whole by its own reader, so a company without an id or a name fails the
    // product as well.
    product.company = required (value, "company").get<Company>();
    readOptionalText (value, "icon_url", product.iconUrl);
    readOptionalText (value, "url", product.url);
}

void from_json (const json& value, Iteration& iteration)
{
    iteration.id = readIdentifier (required (value, "id"));
    iteration.versionString = readText (required (value, "version_string"));
    // Each element goes through the platform reader: an unknown text stays in the list as unknown,
    // while a number throws.
    iteration.platforms = required (value, "platforms").get<std::vector<Platform>>();
    if (const auto* tier = present (value, "tier"))
        iteration.tier = tier->get<Tier>();
    // Unlike the optional texts, null is told apart from a missing key here: null clears the date
    // and a missing key leaves it alone.
    if (const auto found = value.find ("released_at"); found != value.end())
        iteration.releasedAt =
            found->is_null() ? std::nullopt : std::optional (juce::Time::fromISO8601 (readText (*found)));
    // Null may be passed on, because that reader accepts any value and gives none for whatever is
    // not an array.
    if (const auto found = value.find ("artifact_types"); found != value.end())
        iteration.artifactTypes = found->get<ArtifactTypes>();
}

void from_json (const json& value, Artifact& artifact)
{
    artifact.id = readIdentifier (required (value, "id"));
    artifact.sha256 = readDigest (required (value, "sha256"));
    artifact.size = readCount (required (value, "size"));
    artifact.destinationPath = readText (required (value, "destination_path"));
    artifact.isExecutable = readFlag (required (value, "is_executable"));
    artifact.platform = required (value, "platform").get<Platform>();
    artifact.category = required (value, "category").get<ArtifactCategory>();
}

void from_json (const json& value, ProductOwned& owned)
{
    owned.product = required (value, "product").get<Product>();
    owned.iteration = required (value, "iteration").get<Iteration>();
    // One artifact that cannot be read fails the whole entry; an empty array is accepted.
    owned.artifacts = required (value, "artifacts").get<std::vector<Artifact>>();
}

void from_json (const json& value, ProductDiscover& discover)
{
    // Later elements of both arrays are not looked at, so a malformed second product does no harm.
    // An empty array throws.
    discover.product = firstElement (required (value, "products")).get<Product>();
    discover.iteration = firstElement (required (value, "iterations")).get<Iteration>();
}

void from_json (const json& value, Installer& installer)
{
    installer.sourcePath = readText (required (value, "source_path"));
    // A platform text outside the table still reads, as unknown, so a manifest may list installers
    // for platforms this program does not know.
    installer.platform = required (value, "platform").get<Platform>();
    installer.size = readCount (required (value, "size"));
    installer.sha256 = readDigest (required (value, "sha256"));
}
} // namespace tolvin::cloud
