/*
 * Pins down the byte format spoken between the helper and its callers, in both directions.
 * Requests and replies are encoded, stripped of their length field by payloadOf and decoded again,
 * while separate tests compare against bytes written out by hand, so that a mistake made alike in
 * encoder and decoder still shows. Many malformed requests are built by spoiling one thing in an
 * otherwise correct payload, which ties a refusal to its cause. Limits are tested on both sides,
 * with the last value accepted and the first one refused.
 */
#include "foundation/helper_rpc_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvin
{
namespace
{
    using Bytes = std::vector<std::uint8_t>;

    /** The payload of a frame: its bytes after the length field, which must announce exactly them. */
    Bytes payloadOf (const Bytes& frame)
    {
        // EXPECT is used because the fatal ASSERT forms return without a value and so fit void
        // functions alone.
        EXPECT_GE (frame.size(), helperFrameLengthSize);
        const auto length = decodeHelperFrameLength (
            std::span<const std::uint8_t, helperFrameLengthSize> (frame.data(), helperFrameLengthSize));
        EXPECT_TRUE (length.has_value());
        // A refused length counts as 0 here, which mismatches a non-empty payload instead of
        // reading an empty optional.
        EXPECT_EQ (length.value_or (0), frame.size() - helperFrameLengthSize);
        return Bytes (frame.begin() + helperFrameLengthSize, frame.end());
    }

    Bytes requestPayload (const HelperRequest& request)
    {
        const auto frame = encodeHelperRequest (request);
        EXPECT_TRUE (frame.has_value());
        // A request that cannot be encoded yields an empty payload, which the decoder refuses, so
        // a round trip fails as well instead of crashing.
        return frame ? payloadOf (*frame) : Bytes {};
    }

    void appendU32 (Bytes& bytes, std::uint32_t value)
    {
        // Least significant byte first: 0x01020304 becomes 04 03 02 01, whatever the machine's own
        // byte order.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back (static_cast<std::uint8_t> (value >> shift));
    }

    void appendString (Bytes& bytes, std::string_view text)
    {
        appendU32 (bytes, static_cast<std::uint32_t> (text.size()));
        bytes.insert (bytes.end(), text.begin(), text.end());
    }

    /** The fixed part of a request for an operation number, written by hand from the documented layout. */
    Bytes handWrittenHeader (std::uint32_t operation)
    {
        Bytes bytes (helperInterfaceUuid.begin(), helperInterfaceUuid.end());
        // One 32-bit write covers two 16-bit fields: the low half is the major version at bytes 16
        // and 17, the high half the minor version at 18 and 19.
        appendU32 (bytes, 1); // major 1, minor 0
        appendU32 (bytes, operation);
        return bytes;
    }

    HelperRequest execute (std::string command, std::vector<std::string> arguments)
    {
        return { HelperOperation::execute, std::move (command), std::move (arguments) };
    }
} // namespace

TEST (HelperRpcProtocol, RequestsSurviveTheWire)
{
    // The arguments cover what is easily lost on the way: an empty string, quotes, a space,
    // multi-byte UTF-8 with a four-byte character, and the full permitted count.
    const std::vector<HelperRequest> requests {
        { HelperOperation::ping, {}, {} },
        { HelperOperation::getVersion, {}, {} },
        { HelperOperation::shutdown, {}, {} },
        execute ("/opt/Tolvin Vesk/setup", {}),
        execute ("/opt/setup",
                 { "/VERYSILENT", "", "--dir=/home/Zoë Ünal/Plug-ins", "say \"hi\"", "\xf0\x9f\x8e\xb5" }),
        execute ("", std::vector<std::string> (helperMaxArgumentCount, "a")),
    };

    for (const auto& request : requests)
    {
        const auto decoded = decodeHelperRequest (requestPayload (request));
        ASSERT_TRUE (decoded.has_value()) << request.command;
        EXPECT_EQ (*decoded, request);
    }
}

TEST (HelperRpcProtocol, RequestBytesAreTheDocumentedLayout)
{
    // The length 0x2c is 44: 24 for the header, 4 + 3 for the command, 4 for the argument count, 4
    // + 1 for "x" and 4 for the empty argument, which still sends its zero length.
    Bytes expected { 0x2c, 0,    0,    0,    0xd1, 0xdc, 0xeb, 0x04, 0xcb, 0x5f, 0x4c, 0xd1, 0x9f, 0x9b, 0x1a, 0x46,
                     0x5d, 0x12, 0x67, 0x55, 1,    0,    0,    0,    2,    0,    0,    0,    3,    0,    0,    0,
                     '/',  'a',  'b',  2,    0,    0,    0,    1,    0,    0,    0,    'x',  0,    0,    0,    0 };

    EXPECT_EQ (encodeHelperRequest (execute ("/ab", { "x", "" })), expected);

    // A ping ends after the header. Its 24 bytes are 16 for the UUID, 4 for the version and 4 for
    // the operation, with no empty command or count behind them.
    Bytes ping { 24, 0, 0, 0 };
    const auto header = handWrittenHeader (0);
    ping.insert (ping.end(), header.begin(), header.end());
    EXPECT_EQ (encodeHelperRequest ({ HelperOperation::ping, {}, {} }), ping);
}

TEST (HelperRpcProtocol, FrameLengthsAboveTheLimitAreRefused)
{
    // The limit itself passes: 00 00 01 00 is 65536, while 01 00 01 00 is 65537. The last case
    // sets the top byte alone, 16777216, and would look like 0 if that byte were dropped.
    const std::vector<std::pair<Bytes, std::optional<std::uint32_t>>> cases {
        { { 0, 0, 0, 0 }, 0u },
        { { 0x2a, 0, 0, 0 }, 42u },
        { { 0, 0, 1, 0 }, 65536u },
        { { 1, 0, 1, 0 }, std::nullopt },
        { { 0xff, 0xff, 0xff, 0xff }, std::nullopt },
        { { 0, 0, 0, 1 }, std::nullopt },
    };

    for (const auto& [field, expected] : cases)
        EXPECT_EQ (decodeHelperFrameLength (std::span<const std::uint8_t, helperFrameLengthSize> (field.data(), 4)),
                   expected)
            << int (field[0]) << " " << int (field[1]) << " " << int (field[2]) << " " << int (field[3]);
}

TEST (HelperRpcProtocol, MalformedRequestsAreRefused)
{
    const auto executeWith = [] (auto&& appendArguments)
    {
        // Operation 2 is execute, as the bytes in the layout test show; appendArguments supplies
        // everything behind the header.
        auto bytes = handWrittenHeader (2);
        appendArguments (bytes);
        return bytes;
    };
    const auto withByte = [] (Bytes bytes, std::size_t index, std::uint8_t value)
    {
        // The bytes were taken by value, so the shared ping payload stays intact for the next
        // case.
        bytes[index] = value;
        return bytes;
    };
    // Used for text that holds a NUL or is not valid UTF-8. An overlong form such as E0 80 AF
    // spells the slash, 2F, in three bytes and would slip past a check that looks for the plain
    // byte.
    const auto withString = [&] (std::string_view text)
    {
        return executeWith (
            [&] (Bytes& b)
            {
                // The zero count behind the text completes the request, so the text alone can be
                // the reason for a refusal.
                appendString (b, text);
                appendU32 (b, 0);
            });
    };
    const auto ping = handWrittenHeader (0);
    const auto valid = requestPayload (execute ("/bin/true", { "one" }));

    // Index 15 is the last UUID byte, 16 the low byte of the major version and 18 that of the
    // minor. Trailing bytes are refused as strictly as missing ones, since a payload has to be
    // used up exactly.
    const std::vector<std::pair<const char*, Bytes>> cases {
        { "empty", {} },
        { "other interface", withByte (ping, 15, 0x00) },
        { "major version 2", withByte (ping, 16, 2) },
        { "minor version 1", withByte (ping, 18, 1) },
        { "operation 4", handWrittenHeader (4) },
        { "operation 2^32-1", handWrittenHeader (0xffffffffu) },
        { "byte after a ping",
          [&]
          {
              auto b = ping;
              b.push_back (0);
              return b;
          }() },
        { "byte after the arguments",
          [&]
          {
              auto b = valid;
              b.push_back ('x');
              return b;
          }() },
        { "count above 256", executeWith (
                                 [] (Bytes& b)
                                 {
                                     appendString (b, "/bin/true");
                                     // All 257 strings announced are really sent, so the refusal
                                     // must come from the limit and not from running out of bytes.
                                     appendU32 (b, helperMaxArgumentCount + 1);
                                     for (std::uint32_t k = 0; k <= helperMaxArgumentCount; ++k)
                                         appendString (b, "a");
                                 }) },
        { "count above the strings sent", executeWith (
                                              [] (Bytes& b)
                                              {
                                                  appendString (b, "/bin/true");
                                                  appendU32 (b, 2);
                                                  appendString (b, "a");
                                              }) },
        { "string longer than the payload", executeWith (
                                                [] (Bytes& b)
                                                {
                                                    // A length of 2^32-1 also catches a bounds check
                                                    // that adds position and length in 32 bits, where
                                                    // the sum would wrap to a small number.
                                                    appendU32 (b, 0xffffffffu);
                                                    b.push_back ('/');
                                                }) },
        { "NUL in a string", withString (std::string_view ("/bin/\0true", 10)) },
        { "lone continuation byte", withString ("/bin/\x80") },
        { "overlong NUL", withString ("/bin/\xc0\x80") },
        { "overlong slash", withString ("\xe0\x80\xaf") },
        { "surrogate", withString ("\xed\xa0\x80") },
        { "above U+10FFFF", withString ("\xf4\x90\x80\x80") },
        { "cut sequence", withString ("\xe2\x82") },
        { "five-byte form", withString ("\xf8\x88\x80\x80\x80") },
    };

    for (const auto& [name, payload] : cases)
        EXPECT_FALSE (decodeHelperRequest (payload).has_value()) << name;

    // Every shortening of a valid request breaks it.
    for (std::size_t size = 0; size < valid.size(); ++size)
        EXPECT_FALSE (decodeHelperRequest (std::span (valid.data(), size)).has_value()) << size;
}

TEST (HelperRpcProtocol, RequestsTheHelperWouldRefuseAreNotEncoded)
{
    // The largest payload that fits: header, command string, count, one argument string.
    const std::size_t overhead = 24 + 4 + 4 + 4;
    // The overhead comes to 36 bytes, three fields of 4 behind the 24-byte header, so under a
    // limit of 65536 the argument has 65500 characters.
    const std::string longest (helperMaxFramePayload - overhead, 'a');

    EXPECT_EQ (decodeHelperRequest (requestPayload (execute ("", { longest }))), execute ("", { longest }));
    EXPECT_FALSE (encodeHelperRequest (execute ("", { longest + "a" })).has_value());
    // The 257 arguments are empty, so the size stays far below the payload limit and the count
    // alone is too high.
    EXPECT_FALSE (
        encodeHelperRequest (execute ("", std::vector<std::string> (helperMaxArgumentCount + 1))).has_value());
    // The explicit length of 7 keeps the NUL inside the string; built from the literal alone it
    // would end at "/bin/".
    EXPECT_FALSE (encodeHelperRequest (execute (std::string ("/bin/\0x", 7), {})).has_value());
    EXPECT_FALSE (encodeHelperRequest (execute ("/bin/true", { "\xff" })).has_value());
}

TEST (HelperRpcProtocol, RepliesSurviveTheWire)
{
    // The 8 takes in the literal's closing NUL, which travels as part of the version text.
    const std::string version ("1.4.0.0", 8);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    const std::vector<std::pair<HelperOperation, HelperReply>> cases {
        { HelperOperation::ping, { helperStatusOk, {}, 0 } },
        { HelperOperation::getVersion, { helperStatusOk, version, 0 } },
        { HelperOperation::execute, { helperStatusOk, {}, 12 } },
        { HelperOperation::execute, { helperStatusOk, {}, -2147483647 - 1 } },
        { HelperOperation::execute, { helperStatusAccessDenied, {}, 0 } },
        { HelperOperation::getVersion, { helperStatusAccessDenied, {}, 0 } },
    };

    for (const auto& [operation, reply] : cases)
    {
        const auto decoded = decodeHelperReply (operation, payloadOf (encodeHelperReply (operation, reply)));
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (*decoded, reply);
    }

    // The length 16 counts 4 bytes of status, 4 of text length and 8 of text.
    Bytes versionFrame { 16, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, '1', '.', '4', '.', '0', '.', '0', 0 };
    EXPECT_EQ (encodeHelperReply (HelperOperation::getVersion, { helperStatusOk, version, 0 }), versionFrame);
    // The result 12 given along with a refusal is not sent: the payload is just the four status
    // bytes.
    EXPECT_EQ (encodeHelperReply (HelperOperation::execute, { helperStatusAccessDenied, {}, 12 }),
               (Bytes { 4, 0, 0, 0, 5, 0, 0, 0 }));
}

TEST (HelperRpcProtocol, MalformedRepliesAreRefused)
{
    // A reply does not say which operation it answers, so the caller must pass it: four zero bytes
    // are a whole reply to a ping but a cut one to execute or getVersion. The overlong version
    // announces 9 characters and brings 8.
    const std::vector<std::tuple<const char*, HelperOperation, Bytes>> cases {
        { "no status", HelperOperation::ping, { 0, 0, 0 } },
        { "byte after a ping's status", HelperOperation::ping, { 0, 0, 0, 0, 0 } },
        { "execute without its result", HelperOperation::execute, { 0, 0, 0, 0 } },
        { "execute with a short result", HelperOperation::execute, { 0, 0, 0, 0, 12, 0 } },
        { "byte after a refusal", HelperOperation::execute, { 5, 0, 0, 0, 12 } },
        { "version longer than the payload",
          HelperOperation::getVersion,
          { 0, 0, 0, 0, 9, 0, 0, 0, '1', '.', '4', '.', '0', '.', '0', 0 } },
        { "version without its count", HelperOperation::getVersion, { 0, 0, 0, 0 } },
    };

    for (const auto& [name, operation, payload] : cases)
        EXPECT_FALSE (decodeHelperReply (operation, payload).has_value()) << name;
}

TEST (HelperRpcProtocol, CallerIdsAreLettersDigitsUnderscoresAndDashesUpTo64)
{
    // The length limit is inclusive. "zoë" fails on its non-ASCII letter, and an embedded NUL is
    // refused instead of ending the ID early.
    const std::vector<std::pair<std::string, bool>> cases {
        { "alice_0123456789abcdef", true },
        { "Jean-Luc_ff00", true },
        { std::string (64, 'x'), true },
        { std::string (65, 'x'), false },
        { "", false },
        { "two words", false },
        { "../../etc", false },
        { "a/b", false },
        { "a.b", false },
        { "zoë", false },
        { std::string ("a\0b", 3), false },
        { "a\nb", false },
    };

    for (const auto& [callerId, valid] : cases)
        EXPECT_EQ (isValidHelperCallerId (callerId), valid) << callerId;
}
} // namespace tolvin
