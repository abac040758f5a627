#include "foundation/sha256_hex.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{
// SHA-256 of "abc": its bytes differ from one another, so a swapped pair of
// digits or a byte read from the wrong place shows.
constexpr const char* abcHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

struct HexCase
{
    const char* what;
    std::string text;
    bool isDigest;
};

class Sha256FromHexText : public ::testing::TestWithParam<HexCase>
{
};

TEST_P (Sha256FromHexText, TakesExactlySixtyFourDigits)
{
    const auto digest = tolvin::sha256FromHexText (GetParam().text);
    ASSERT_EQ (digest.has_value(), GetParam().isDigest);
    if (digest)
    {
        EXPECT_EQ (tolvin::toHexText (*digest), abcHex);
    }
}

const std::string abc (abcHex);

std::string abcWithDigit (std::size_t index, char digit)
{
    auto text = abc;
    text[index] = digit;
    return text;
}

INSTANTIATE_TEST_SUITE_P (Texts, Sha256FromHexText,
                          ::testing::Values (HexCase { "lower case", abc, true },
                                             HexCase { "upper case", juce::String (abcHex).toUpperCase().toStdString(),
                                                       true },
                                             HexCase { "one digit short", abc.substr (1), false },
                                             HexCase { "one digit long", abc + "0", false },
                                             HexCase { "a letter that is no digit", abcWithDigit (0, 'g'), false },
                                             HexCase { "a blank in place of a digit", abcWithDigit (2, ' '), false },
                                             HexCase { "a byte above ASCII", abcWithDigit (5, '\xc3'), false },
                                             HexCase { "a separator in the last place", abcWithDigit (63, ':'), false },
                                             HexCase { "empty", "", false }),
                          tolvin::test::NameFromWhat());

TEST (Sha256HexText, IsLowerCaseWithTheFirstByteFirst)
{
    tolvin::Sha256Digest digest {};
    digest.front() = 0xAB;
    digest.back() = 0x0F;
    EXPECT_EQ (tolvin::toHexText (digest).toStdString(), "ab" + std::string (60, '0') + "0f");
}
} // namespace
