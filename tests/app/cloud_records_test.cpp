/*
 * Checks how cloud records are read from JSON and how tiers and platforms are turned into text.
 * Most tests start from a sample element, apply a few edits to a copy, convert the result to a
 * record and compare one member or the text of the error. Two parameterised suites carry the bulk:
 * RecordRead for input that is accepted, RecordRefusal for input that must throw. The plain tests
 * after them cover discover elements, installers, the text functions and the platform of the
 * build. Together they fix which members are lenient, which are strict, and in what order keys are
 * read.
 */
#include "app/cloud_records.h"

#include "tests/app/record_samples.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tolvin::cloud
{
namespace
{
    using tolvin::test::PrintTo;

    using nlohmann::json;

    /** Sets the value at a JSON pointer, or removes it when the value is empty. */
    struct Edit
    {
        const char* pointer;
        // Holds JSON text, not a bare value, so a string needs its own quotes inside. The text
        // null stores a JSON null, while nullopt removes the key, and the readers are tested with
        // both.
        std::optional<std::string> value;
    };

    // Takes the element by value, so the caller's sample stays unchanged. Edits apply in order,
    // and a pointer to a key that does not exist yet, such as /extra, adds it.
    json edited (json element, const std::vector<Edit>& edits)
    {
        for (const auto& edit : edits)
        {
            // Removal has to go through the parent: for /product/company/logo_url, the key
            // logo_url is erased from the object at /product/company.
            const json::json_pointer pointer (edit.pointer);
            if (edit.value)
                element[pointer] = json::parse (*edit.value);
            else
                element[pointer.parent_pointer()].erase (pointer.back());
        }
        return element;
    }

    // Gives the text as a JSON string with quotes and escapes, ready to be the value of an Edit,
    // which is parsed again.
    std::string quoted (const std::string& text)
    {
        return json (text).dump();
    }

    // The marker keeps a missing value apart from an empty text, which would otherwise look the
    // same in a comparison.
    std::string text (const std::optional<juce::String>& value)
    {
        return value ? value->toStdString() : "(none)";
    }

    struct ReadCase
    {
        std::string what;
        std::vector<Edit> edits;
        // Turns the member under test into text, so members of different types can share one table
        // and one comparison.
        std::function<std::string (const ProductOwned&)> member;
        std::string expected;
    };

    // Adds nothing to the gtest base but binds the suite's name to its parameter type.
    class RecordRead : public ::testing::TestWithParam<ReadCase>
    {
    };

    TEST_P (RecordRead, GivesTheMember)
    {
        const auto& c = GetParam();
        // An exception during the conversion is not caught here, so gtest reports it as a failure
        // of the case.
        EXPECT_EQ (c.member (edited (test::ownedElement(), c.edits).get<ProductOwned>()), c.expected);
    }

    // Compares the number behind the enum, so renumbering Platform breaks these cases. Matching is
    // by exact letters: linux_x64 gives 1, but WINDOWS_X64 gives 0, the unknown platform, without
    // an error. at throws if the record has no artifact.
    std::string platformOfArtifact (const ProductOwned& owned)
    {
        return std::to_string (static_cast<int> (owned.artifacts.at (0).platform));
    }

    // Letter case matters here as well: standalone gives 5, while VST in capitals gives 0.
    std::string categoryOfArtifact (const ProductOwned& owned)
    {
        return std::to_string (static_cast<int> (owned.artifacts.at (0).category));
    }

    // Unlike platform and category, tier ignores letter case: BETA gives 2 and Internal gives 1.
    // It is also the lenient member, since a number, a null, a missing key or an unknown text all
    // give 0 instead of an error.
    std::string tier (const ProductOwned& owned)
    {
        return std::to_string (static_cast<int> (owned.iteration.tier));
    }

    // The result depends on the order of the texts, not just on which are present: executable then
    // content gives 3, but content, executable, content gives 1. Entries that are numbers or other
    // texts are passed over, and a single text in place of the array, or no key at all, gives 0.
    std::string artifactTypes (const ProductOwned& owned)
    {
        return std::to_string (static_cast<int> (owned.iteration.artifactTypes));
    }

    // A fraction is cut, so 1.9 becomes 1. The upper limit, two to the 53, is itself accepted; one
    // more is refused in the other suite.
    std::string size (const ProductOwned& owned)
    {
        return std::to_string (owned.artifacts.at (0).size);
    }

    // Three outcomes must stay apart: a null or missing time gives no value, a text that is no
    // date gives a time of 0 milliseconds, and a real date gives its instant. The zone counts, so
    // 02:00 at +02:00 is midnight UTC.
    std::string releasedAt (const ProductOwned& owned)
    {
        const auto& time = owned.iteration.releasedAt;
        return time ? std::to_string (time->toMilliseconds()) : "(none)";
    }

    // Keeps the order of the JSON array and ends each number with a blank, so any,
    // macos_universal, macos_arm64 and an unknown text give "15 12 8 0 ". An empty array gives an
    // empty text.
    std::string platforms (const ProductOwned& owned)
    {
        std::string list;
        for (const auto platform : owned.iteration.platforms)
            list += std::to_string (static_cast<int> (platform)) + " ";
        return list;
    }

    // Cases without edits read the sample as it stands. Identifiers come back as 32 hexadecimal
    // digits without dashes, so the 12 digits of 12345678-9abc are followed by 20 zeros. Optional
    // company links become empty optionals when null or missing, whereas the product's icon and
    // url become empty texts. Unknown keys are ignored at every level tried. gtest needs a
    // distinct name for each case, so do not repeat a description.
    INSTANTIATE_TEST_SUITE_P (
        CloudRecords, RecordRead,
        ::testing::Values (
            ReadCase {
                "every member of the sample",
                {},
                [] (const ProductOwned& o)
                {
                    // The logo and home page are dereferenced without a check, so the sample must
                    // keep both.
                    return (o.product.id.toString() + " " + o.product.name + " " + o.product.bundleId + " "
                            + o.product.iconUrl + " " + o.product.url + " " + o.product.company.id.toString() + " "
                            + o.product.company.name + " " + *o.product.company.logoUrl + " "
                            + *o.product.company.homepageUrl + " " + o.iteration.id.toString() + " "
                            + o.iteration.versionString + " " + o.artifacts.at (0).destinationPath + " "
                            + (o.artifacts.at (0).isExecutable ? "executable" : "plain"))
                        .toStdString();
                },
                "3c1f9a2e6d4b4f7a8e2c9b0a1d2c3e4f Aurora Keys com.tolvin.aurorakeys http://files.test/aurora.png "
                "https://tolvin.example/aurora 0b7d5c1e8f2a4e6bb1c93a4d5e6f7a8b Tolvin Audio "
                "http://files.test/tolvin.png https://tolvin.example 7e2d4c6a1b3f4a5e9c8d2f1e0d9c8b7a 2.1.0 "
                "Aurora Keys/Samples.bin plain" },
            ReadCase { "digest in either letter case",
                       {},
                       [] (const ProductOwned& o)
                       { return juce::String::toHexString (o.artifacts.at (0).sha256.data(), 32, 0).toStdString(); },
                       "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff" },
            ReadCase { "platform in capitals is unknown",
                       { { "/artifacts/0/platform", R"("WINDOWS_X64")" } },
                       platformOfArtifact,
                       "0" },
            ReadCase { "platform linux", { { "/artifacts/0/platform", R"("linux_x64")" } }, platformOfArtifact, "1" },
            ReadCase { "platform list with an unknown text",
                       { { "/iteration/platforms", R"(["any", "macos_universal", "macos_arm64", "bogus"])" } },
                       platforms,
                       "15 12 8 0 " },
            ReadCase { "empty platform list", { { "/iteration/platforms", "[]" } }, platforms, "" },
            ReadCase {
                "category standalone", { { "/artifacts/0/category", R"("standalone")" } }, categoryOfArtifact, "5" },
            ReadCase { "category in capitals is unknown",
                       { { "/artifacts/0/category", R"("VST")" } },
                       categoryOfArtifact,
                       "0" },
            ReadCase { "tier in capitals", { { "/iteration/tier", R"("BETA")" } }, tier, "2" },
            ReadCase { "tier internal", { { "/iteration/tier", R"("Internal")" } }, tier, "1" },
            ReadCase { "numeric tier", { { "/iteration/tier", "3" } }, tier, "0" },
            ReadCase { "null tier", { { "/iteration/tier", "null" } }, tier, "0" },
            ReadCase { "no tier", { { "/iteration/tier", std::nullopt } }, tier, "0" },
            ReadCase { "unknown tier text", { { "/iteration/tier", R"("gold")" } }, tier, "0" },
            ReadCase { "executable then content",
                       { { "/iteration/artifact_types", R"(["executable", "content"])" } },
                       artifactTypes,
                       "3" },
            ReadCase { "content, a number and another text",
                       { { "/iteration/artifact_types", R"(["content", 7, "other"])" } },
                       artifactTypes,
                       "1" },
            ReadCase { "content again after executable",
                       { { "/iteration/artifact_types", R"(["content", "executable", "content"])" } },
                       artifactTypes,
                       "1" },
            ReadCase {
                "artifact types as one text", { { "/iteration/artifact_types", R"("content")" } }, artifactTypes, "0" },
            ReadCase { "no artifact types", { { "/iteration/artifact_types", std::nullopt } }, artifactTypes, "0" },
            ReadCase { "fractional size is cut", { { "/artifacts/0/size", "1.9" } }, size, "1" },
            ReadCase { "largest size", { { "/artifacts/0/size", "9007199254740992" } }, size, "9007199254740992" },
            ReadCase { "zero size", { { "/artifacts/0/size", "0" } }, size, "0" },
            ReadCase { "release time with a zone",
                       { { "/iteration/released_at", R"("2026-01-01T02:00:00+02:00")" } },
                       releasedAt,
                       "1767225600000" },
            ReadCase { "release time that is no date", { { "/iteration/released_at", R"("soon")" } }, releasedAt, "0" },
            ReadCase { "null release time", { { "/iteration/released_at", "null" } }, releasedAt, "(none)" },
            ReadCase { "no release time", { { "/iteration/released_at", std::nullopt } }, releasedAt, "(none)" },
            ReadCase { "null logo",
                       { { "/product/company/logo_url", "null" } },
                       [] (const ProductOwned& o) { return text (o.product.company.logoUrl); },
                       "(none)" },
            ReadCase { "no home page",
                       { { "/product/company/homepage_url", std::nullopt } },
                       [] (const ProductOwned& o) { return text (o.product.company.homepageUrl); },
                       "(none)" },
            ReadCase { "no icon and null url",
                       { { "/product/icon_url", std::nullopt }, { "/product/url", "null" } },
                       [] (const ProductOwned& o) { return (o.product.iconUrl + "|" + o.product.url).toStdString(); },
                       "|" },
            ReadCase { "short identifier fills the rest with zeros",
                       { { "/product/id", R"("12345678-9abc")" } },
                       [] (const ProductOwned& o) { return o.product.id.toString().toStdString(); },
                       "123456789abc00000000000000000000" },
            ReadCase { "unknown keys of any kind",
                       { { "/extra", R"({"x": [1]})" }, { "/artifacts/0/extra", "null" }, { "/product/zzz", "1" } },
                       [] (const ProductOwned& o) { return o.product.name.toStdString(); },
                       "Aurora Keys" },
            ReadCase { "bundle identifier of the longest length",
                       { { "/product/bundle_id", quoted (std::string (200, 'a')) } },
                       [] (const ProductOwned& o) { return std::to_string (o.product.bundleId.length()); },
                       "200" }),
        test::NameFromWhat());

    struct FailureCase
    {
        std::string what;
        std::vector<Edit> edits;
        // Only a part of the error text, because nlohmann puts its own prefix and error number
        // around it. Several of these parts are the library's wording, so an update that rewords
        // them fails the cases.
        std::string message;
    };

    // A fixture of its own, since a gtest suite takes a single parameter type.
    class RecordRefusal : public ::testing::TestWithParam<FailureCase>
    {
    };

    TEST_P (RecordRefusal, ThrowsTheJsonError)
    {
        const auto& c = GetParam();
        // Built outside the try block, so a mistake in an edit fails the test instead of passing
        // for the refusal under test.
        const auto element = edited (test::ownedElement(), c.edits);
        try
        {
            (void)element.get<ProductOwned>();
            // Reached only when the conversion succeeds. FAIL records a fatal failure and returns
            // from the test.
            FAIL() << "read without an error";
        }
        catch (const json::exception& error)
        {
            // Only json::exception is caught, so the reader's own checks, such as those on digest,
            // size range and bundle_id, must throw that family too. Any other exception fails the
            // case.
            EXPECT_NE (std::string (error.what()).find (c.message), std::string::npos) << error.what();
        }
    }

    // A well-formed digest to spoil: adding a digit makes 65, while dropping one and adding a
    // blank keeps 64 characters, so a check of the length alone would miss it.
    const std::string digits64 (64, 'a');

    // Where a case breaks two keys, the message must name the one read first: name before
    // bundle_id, bundle_id before company, version_string before platforms, sha256 before size,
    // and product before iteration. The sizes pin down the range check. -0.5 is refused although
    // cutting it would give 0, so the check comes before the cut. 9007199254740993 would round to
    // the allowed limit as a double, so whole numbers must be compared as integers. A bundle_id of
    // 201 bytes is one too long, as 200 is still read.
    INSTANTIATE_TEST_SUITE_P (
        CloudRecords, RecordRefusal,
        ::testing::Values (
            FailureCase { "platforms as a string",
                          { { "/iteration/platforms", R"("linux_x64")" } },
                          "type must be array, but is string" },
            FailureCase { "a platform that is a number",
                          { { "/iteration/platforms", "[1]" } },
                          "type must be string, but is number" },
            FailureCase {
                "artifact platform null", { { "/artifacts/0/platform", "null" } }, "type must be string, but is null" },
            FailureCase {
                "artifacts as an object", { { "/artifacts", R"({"a": 1})" } }, "type must be array, but is object" },
            FailureCase { "short digest", { { "/artifacts/0/sha256", R"("00112233")" } }, "64 hexadecimal digits" },
            FailureCase { "digest of letters beyond f",
                          { { "/artifacts/0/sha256", quoted (std::string (62, '0') + "zz") } },
                          "64 hexadecimal digits" },
            FailureCase { "digest one digit too long",
                          { { "/artifacts/0/sha256", quoted (digits64 + "0") } },
                          "64 hexadecimal digits" },
            FailureCase { "digest with a blank",
                          { { "/artifacts/0/sha256", quoted (digits64.substr (1) + " ") } },
                          "64 hexadecimal digits" },
            FailureCase {
                "size as a string", { { "/artifacts/0/size", R"("12")" } }, "type must be number, but is string" },
            FailureCase {
                "size as a flag", { { "/artifacts/0/size", "true" } }, "type must be number, but is boolean" },
            FailureCase { "negative size", { { "/artifacts/0/size", "-1" } }, "out of range" },
            FailureCase { "negative fractional size", { { "/artifacts/0/size", "-0.5" } }, "out of range" },
            FailureCase { "size above two to the 53", { { "/artifacts/0/size", "9007199254740993" } }, "out of range" },
            FailureCase { "huge fractional size", { { "/artifacts/0/size", "1e300" } }, "out of range" },
            FailureCase { "flag as a string",
                          { { "/artifacts/0/is_executable", R"("true")" } },
                          "type must be boolean, but is string" },
            FailureCase {
                "logo as a number", { { "/product/company/logo_url", "1" } }, "type must be string, but is number" },
            FailureCase { "release time as a number",
                          { { "/iteration/released_at", "1767225600" } },
                          "type must be string, but is number" },
            FailureCase {
                "no bundle identifier", { { "/product/bundle_id", std::nullopt } }, "key 'bundle_id' not found" },
            FailureCase { "bundle identifier climbing up",
                          { { "/product/bundle_id", R"("../etc")" } },
                          "bundle_id is not a plain name" },
            FailureCase { "bundle identifier with a separator",
                          { { "/product/bundle_id", R"("com/tolvin")" } },
                          "bundle_id is not a plain name" },
            FailureCase { "hidden bundle identifier",
                          { { "/product/bundle_id", R"(".tolvin")" } },
                          "bundle_id is not a plain name" },
            FailureCase {
                "empty bundle identifier", { { "/product/bundle_id", R"("")" } }, "bundle_id is not a plain name" },
            FailureCase { "bundle identifier beyond 200 bytes",
                          { { "/product/bundle_id", quoted (std::string (201, 'a')) } },
                          "bundle_id is not a plain name" },
            FailureCase { "bundle identifier with a letter beyond ASCII",
                          { { "/product/bundle_id", R"("com.tolvin.\u00e9")" } },
                          "bundle_id is not a plain name" },
            FailureCase { "no company", { { "/product/company", std::nullopt } }, "key 'company' not found" },
            FailureCase {
                "company as a text", { { "/product/company", R"("Tolvin")" } }, "cannot use at() with string" },
            FailureCase { "name before bundle identifier",
                          { { "/product/name", std::nullopt }, { "/product/bundle_id", std::nullopt } },
                          "key 'name' not found" },
            FailureCase { "bundle identifier before company",
                          { { "/product/bundle_id", std::nullopt }, { "/product/company", std::nullopt } },
                          "key 'bundle_id' not found" },
            FailureCase { "version before platforms",
                          { { "/iteration/version_string", std::nullopt }, { "/iteration/platforms", "1" } },
                          "key 'version_string' not found" },
            FailureCase { "digest before size",
                          { { "/artifacts/0/sha256", std::nullopt }, { "/artifacts/0/size", R"("x")" } },
                          "key 'sha256' not found" },
            FailureCase { "product before iteration",
                          { { "/product/id", std::nullopt }, { "/iteration", std::nullopt } },
                          "key 'id' not found" },
            FailureCase { "no artifacts", { { "/artifacts", std::nullopt } }, "key 'artifacts' not found" }),
        test::NameFromWhat());

    // Both inputs lack named keys altogether, so the error must be one of type and not the
    // out_of_range error that a missing key in an object gives.
    TEST (RecordRefusal, OfAnElementThatIsNoObject)
    {
        EXPECT_THROW ((void)json (7).get<ProductOwned>(), json::type_error);
        EXPECT_THROW ((void)json::array().get<ProductDiscover>(), json::type_error);
    }

    // A discover element carries arrays named products and iterations, where an owned element has
    // a single product and iteration. Only the first entry of each array counts.
    TEST (DiscoverRead, TakesTheFirstProductAndIteration)
    {
        auto element = test::discoverElement();
        // Neither a string nor a null can be read as a record, so converting any entry past the
        // first would throw and fail the test.
        element["products"].push_back ("not read");
        element["iterations"].push_back (nullptr);
        const auto discover = element.get<ProductDiscover>();
        EXPECT_EQ (discover.product.name, "Aurora Keys");
        EXPECT_EQ (discover.iteration.versionString, "2.1.0");
    }

    // An empty array needs a check of its own, because nlohmann's operator[] on a const array does
    // not test the index. A string or an object in place of the array is refused by that operator
    // itself, and a missing key by the lookup before it.
    TEST (DiscoverRead, RefusesAnElementWithoutAFirstProductOrIteration)
    {
        const std::pair<std::vector<Edit>, std::string> cases[] = {
            { { { "/iterations", "[]" } }, "array is empty" },
            { { { "/products", "[]" } }, "array is empty" },
            { { { "/products", R"("Aurora Keys")" } }, "cannot use operator[] with a numeric argument with string" },
            { { { "/iterations", R"({"a": 1})" } }, "cannot use operator[] with a numeric argument with object" },
            { { { "/iterations", std::nullopt } }, "key 'iterations' not found" },
        };
        for (const auto& [edits, message] : cases)
        {
            const auto element = edited (test::discoverElement(), edits);
            try
            {
                (void)element.get<ProductDiscover>();
                // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would end the
                // test. front needs at least one edit in every case.
                ADD_FAILURE() << "read without an error: " << edits.front().pointer;
            }
            catch (const json::exception& error)
            {
                EXPECT_NE (std::string (error.what()).find (message), std::string::npos) << error.what();
            }
        }
    }

    // The installer's own order has size before sha256, the reverse of an artifact, so the two
    // readers cannot swap their order without failing a test.
    TEST (InstallerRead, ReadsItsKeysInItsOwnOrder)
    {
        auto installer = json::parse (R"({"source_path": "installers/Setup.exe", "platform": "windows_x64",
                                          "size": 98304, "sha256": ")"
                                      + digits64 + R"("})");
        const auto read = installer.get<Installer>();
        EXPECT_EQ (read.sourcePath, "installers/Setup.exe");
        EXPECT_EQ (read.platform, Platform::windows_x64);
        EXPECT_EQ (read.size, 98304u);
        // The digest is stored as bytes, so its first two digits, aa, become the single byte 0xaa.
        EXPECT_EQ (read.sha256.front(), 0xaa);

        // Both keys are now bad in different ways. Reading size first gives a type_error for the
        // string, whereas reading sha256 first would give out_of_range for the missing key, which
        // EXPECT_THROW does not accept here.
        installer["size"] = "big";
        installer.erase ("sha256");
        EXPECT_THROW ((void)installer.get<Installer>(), json::type_error);
    }

    // The unknown tier and a number that names no tier both give an empty text, so callers get no
    // error to catch. The names come out in lower case, whatever case was read.
    TEST (TierText, NamesTheThreeChannelsAndNothingElse)
    {
        const std::pair<Tier, const char*> cases[] = { { Tier::internal, "internal" },
                                                       { Tier::beta, "beta" },
                                                       { Tier::stable, "stable" },
                                                       { Tier::unknown, "" },
                                                       { static_cast<Tier> (7), "" } };
        for (const auto& [tier, text] : cases)
            EXPECT_EQ (toString (tier), text) << static_cast<int> (tier);
    }

    // Sends each named platform through toString, a JSON string and the reader, so a spelling
    // changed on one side alone fails. Extend the list when a platform is added, because the loop
    // does not find new ones by itself.
    TEST (PlatformText, ReadsBackAsItsPlatform)
    {
        for (const auto platform : { Platform::linux_x64, Platform::windows_x64, Platform::macos_x64,
                                     Platform::macos_arm64, Platform::macos_universal, Platform::any })
            EXPECT_EQ (json (toString (platform).toStdString()).get<Platform>(), platform) << toString (platform);
        // Unknown has no text to read back, so it is checked apart from the loop, together with 3,
        // a number that must not yield a name.
        EXPECT_EQ (toString (Platform::unknown), "");
        EXPECT_EQ (toString (static_cast<Platform> (3)), "");
    }

    // Ties this test to a Linux x64 build: where ownPlatform has another value, it fails.
    TEST (OwnPlatform, IsLinux)
    {
        EXPECT_EQ (ownPlatform, Platform::linux_x64);
    }
} // namespace
} // namespace tolvin::cloud
