#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/*  The wire format between the main program and the privileged helper.

    One connection carries one call: the client sends one request frame, the
    helper answers with one reply frame and closes the connection (Shutdown ends
    the helper inside the call, so its connection closes without a reply). Every
    integer is little-endian and of the width given; strings are UTF-8.

    Request frame:

        offset  size  field
        0       4     u32 payload length: the bytes after this field, at most 65536
        4       16    interface UUID d1dceb04-cb5f-4cd1-9f9b-1a465d126755, in the
                      order it is written: d1 dc eb 04 cb 5f 4c d1 9f 9b 1a 46 5d 12 67 55
        20      2     u16 interface major version, 1
        22      2     u16 interface minor version, 0
        24      4     u32 operation: 0 Ping, 1 GetVersion, 2 Execute, 3 Shutdown
        28      ...   the operation's arguments; none for Ping, GetVersion, Shutdown

    Execute's arguments:

        string  command (the program's full path)
        u32     argument count, at most 256
        string  each argument, as many as the count says

    A string is a u32 byte count followed by that many bytes of UTF-8, holding no
    NUL and no terminator. The arguments must end exactly at the end of the payload.

    Reply frame:

        offset  size  field
        0       4     u32 payload length: the bytes after this field, at most 65536
        4       4     u32 status: 0 the call ran, 5 refused (access denied or a bad frame)
        8       ...   the result when the status is 0: nothing for Ping;
                      for GetVersion an i32 byte count and the bytes of the
                      version (build::fullVersion) with a closing zero;
                      for Execute the i32 result code

    A request that breaks any rule above (length, UUID, version, operation,
    string, count, trailing bytes) is answered with status 5 and no result, and
    the connection is closed; so is a refused caller. */

namespace tolvin
{
/** The helper's interface identity, as its 16 bytes go on the wire. */
inline constexpr std::array<std::uint8_t, 16> helperInterfaceUuid { 0xd1, 0xdc, 0xeb, 0x04, 0xcb, 0x5f, 0x4c, 0xd1,
                                                                    0x9f, 0x9b, 0x1a, 0x46, 0x5d, 0x12, 0x67, 0x55 };
inline constexpr std::uint16_t helperInterfaceMajorVersion = 1;
inline constexpr std::uint16_t helperInterfaceMinorVersion = 0;

/** Bytes of the length field in front of every frame. */
inline constexpr std::size_t helperFrameLengthSize = 4;
/** The largest payload a frame may announce. */
inline constexpr std::uint32_t helperMaxFramePayload = 64 * 1024;
/** The most arguments an Execute request may carry. */
inline constexpr std::uint32_t helperMaxArgumentCount = 256;

/** Reply statuses. */
inline constexpr std::uint32_t helperStatusOk = 0;
inline constexpr std::uint32_t helperStatusAccessDenied = 5;

/** The operations, numbered as they go on the wire. */
enum class HelperOperation : std::uint32_t
{
    ping = 0,
    getVersion = 1,
    execute = 2,
    shutdown = 3
};

/** Execute's result codes; a program that exits with a code c other than 0 gives c + 9. */
namespace programRunResult
{
    inline constexpr std::int32_t exitedWithZero = 0;
    /** Verification kind k of the code-signature check gives k + 1 (1 to 6). */
    inline constexpr std::int32_t verificationKindOffset = 1;
    inline constexpr std::int32_t failedToStart = 7;
    inline constexpr std::int32_t outlivedTheTimeLimit = 8;
    inline constexpr std::int32_t exitCodeOffset = 9;
} // namespace programRunResult

/** One call. command and arguments are used by Execute only. */
struct HelperRequest
{
    HelperOperation operation = HelperOperation::ping;
    std::string command;
    std::vector<std::string> arguments;

    bool operator== (const HelperRequest&) const = default;
};

/** One answer. The result fields are used only when status is helperStatusOk:
    versionData by GetVersion (the bytes as sent, NUL included), executeResult by Execute. */
struct HelperReply
{
    std::uint32_t status = helperStatusOk;
    std::string versionData;
    std::int32_t executeResult = 0;

    bool operator== (const HelperReply&) const = default;
};

/** The whole frame of a request, length field included; empty when the request
    breaks a rule of the format (too many arguments, a string with a NUL or that is
    not UTF-8, more than helperMaxFramePayload bytes), since the helper would refuse it. */
std::optional<std::vector<std::uint8_t>> encodeHelperRequest (const HelperRequest& request);

/** The payload length announced by a frame's first helperFrameLengthSize bytes;
    empty when it is above helperMaxFramePayload. */
std::optional<std::uint32_t> decodeHelperFrameLength (std::span<const std::uint8_t, helperFrameLengthSize> lengthField);

/** The request in a payload (the bytes after the length field); empty when the
    payload breaks any rule of the format. */
std::optional<HelperRequest> decodeHelperRequest (std::span<const std::uint8_t> payload);

/** The whole frame of a reply to the operation, length field included. A reply
    whose status is not helperStatusOk carries no result. */
std::vector<std::uint8_t> encodeHelperReply (HelperOperation operation, const HelperReply& reply);

/** The reply to the operation in a payload (the bytes after the length field);
    empty when it is not a well-formed reply to that operation. */
std::optional<HelperReply> decodeHelperReply (HelperOperation operation, std::span<const std::uint8_t> payload);

/** Whether text is a usable caller ID: 1 to 64 characters, each an ASCII letter,
    digit, "_" or "-". The helper names its endpoint after it, so nothing else may pass. */
bool isValidHelperCallerId (std::string_view callerId);
} // namespace tolvin
