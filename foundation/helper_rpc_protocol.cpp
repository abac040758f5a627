/*
 * Builds and parses the payloads of helper calls. Encoding collects a payload in a Writer, which
 * puts the length in front last; decoding moves a Reader over a payload whose length field was
 * read beforehand. A decoder gives up at the first broken rule and also demands that no byte is
 * left over. A reply does not say which operation it answers, so encodeHelperReply and
 * decodeHelperReply must be given the same one.
 */
#include "foundation/helper_rpc_protocol.h"

#include <algorithm>

namespace tolvin
{
namespace
{
    // UUID, major version, minor version and operation: 16 + 2 + 2 + 4 = 24 bytes. The length
    // field is not part of it.
    constexpr std::size_t requestHeaderSize = helperInterfaceUuid.size() + 2 + 2 + 4;

    /** Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) without NUL. */
    bool isPlainUtf8 (std::string_view text)
    {
        for (std::size_t i = 0; i < text.size();)
        {
            const auto lead = static_cast<std::uint8_t> (text[i]);

            if (lead == 0)
                return false;

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            // extra counts the continuation bytes, and smallest is the lowest code point that
            // needs this many. The bytes e2 82 ac give extra 2 and start bits 0x02, then 0x82,
            // then 0x20ac, which is above 0x800 and passes.
            std::size_t extra = 0;
            std::uint32_t codePoint = 0;
            std::uint32_t smallest = 0;

            if ((lead & 0xe0) == 0xc0)
            {
                extra = 1;
                codePoint = lead & 0x1fu;
                smallest = 0x80;
            }
            else if ((lead & 0xf0) == 0xe0)
            {
                extra = 2;
                codePoint = lead & 0x0fu;
                smallest = 0x800;
            }
            else if ((lead & 0xf8) == 0xf0)
            {
                extra = 3;
                codePoint = lead & 0x07u;
                smallest = 0x10000;
            }
            else
            {
                // Reached by a continuation byte (80 to bf) without a lead and by f8 to ff, which
                // start no sequence.
                return false;
            }

            // The lead and its continuation bytes must all be left in the text; this keeps text[i
            // + k] in range below.
            if (text.size() - i <= extra)
                return false;

            for (std::size_t k = 1; k <= extra; ++k)
            {
                const auto next = static_cast<std::uint8_t> (text[i + k]);

                if ((next & 0xc0) != 0x80)
                    return false;

                codePoint = (codePoint << 6) | (next & 0x3fu);
            }

            // c0 80 decodes to 0, below its smallest of 0x80, so a NUL cannot pass in overlong
            // form. f4 90 80 80 gives 0x110000 and is too high.
            if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    // Collects a payload byte by byte. Integers are split by shifts, so the result is
    // little-endian whatever the host's byte order.
    class Writer
    {
    public:
        void u16 (std::uint16_t value)
        {
            bytes.push_back (static_cast<std::uint8_t> (value));
            bytes.push_back (static_cast<std::uint8_t> (value >> 8));
        }

        void u32 (std::uint32_t value)
        {
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back (static_cast<std::uint8_t> (value >> shift));
        }

        void raw (std::span<const std::uint8_t> data) { bytes.insert (bytes.end(), data.begin(), data.end()); }

        // Copies the bytes unchecked: encodeHelperRequest has tested its strings before, and a
        // version's bytes may hold a NUL.
        void string (std::string_view text)
        {
            u32 (static_cast<std::uint32_t> (text.size()));
            bytes.insert (bytes.end(), text.begin(), text.end());
        }

        /** The frame: the length field, then everything written. */
        std::vector<std::uint8_t> frame() const
        {
            // The length is known only now, so a second Writer puts it in front. It does not count
            // its own 4 bytes: a ping has the length 24 and makes a frame of 28.
            Writer framed;
            framed.u32 (static_cast<std::uint32_t> (bytes.size()));
            framed.raw (bytes);
            return std::move (framed.bytes);
        }

        std::size_t size() const { return bytes.size(); }

    private:
        std::vector<std::uint8_t> bytes;
    };

    /** Reads a payload front to back; every read fails once one has run past the end. */
    class Reader
    {
    public:
        explicit Reader (std::span<const std::uint8_t> data) : data (data) {}

        std::optional<std::uint16_t> u16()
        {
            const auto bytes = take (2);
            if (! bytes)
                return std::nullopt;
            return static_cast<std::uint16_t> ((*bytes)[0] | ((*bytes)[1] << 8));
        }

        std::optional<std::uint32_t> u32()
        {
            const auto bytes = take (4);
            if (! bytes)
                return std::nullopt;
            // Goes from the last byte to the first, as the first is the lowest: 00 00 01 00 gives
            // 1, then 0x100, then 0x10000.
            std::uint32_t value = 0;
            for (int k = 3; k >= 0; --k)
                value = (value << 8) | (*bytes)[static_cast<std::size_t> (k)];
            return value;
        }

        std::optional<std::span<const std::uint8_t>> take (std::size_t count)
        {
            // position never passes data.size(), so the subtraction cannot wrap, whereas position
            // + count could for a huge count. A failed take leaves position as it was.
            if (data.size() - position < count)
                return std::nullopt;
            const auto bytes = data.subspan (position, count);
            position += count;
            return bytes;
        }

        std::optional<std::string> string()
        {
            const auto size = u32();
            if (! size)
                return std::nullopt;
            // The announced size is held against the bytes left before a string is made, so a size
            // of 0xffffffff allocates nothing. A size of 0 gives an empty string.
            const auto bytes = take (*size);
            if (! bytes)
                return std::nullopt;
            std::string text (bytes->begin(), bytes->end());
            if (! isPlainUtf8 (text))
                return std::nullopt;
            return text;
        }

        bool atEnd() const { return position == data.size(); }

    private:
        // A view only: the bytes must outlive the reader and the spans it hands out.
        std::span<const std::uint8_t> data;
        std::size_t position = 0;
    };

    // Relies on the operations being numbered from 0 without gaps and on shutdown being the last;
    // one added behind it has to become the new bound.
    bool isKnownOperation (std::uint32_t number)
    {
        return number <= static_cast<std::uint32_t> (HelperOperation::shutdown);
    }
} // namespace

std::optional<std::vector<std::uint8_t>> encodeHelperRequest (const HelperRequest& request)
{
    Writer writer;
    writer.raw (helperInterfaceUuid);
    writer.u16 (helperInterfaceMajorVersion);
    writer.u16 (helperInterfaceMinorVersion);
    writer.u32 (static_cast<std::uint32_t> (request.operation));

    // For other operations a command or arguments in the request are left out silently, not
    // refused.
    if (request.operation == HelperOperation::execute)
    {
        if (request.arguments.size() > helperMaxArgumentCount || ! isPlainUtf8 (request.command)
            || ! std::all_of (request.arguments.begin(), request.arguments.end(), isPlainUtf8))
            return std::nullopt;

        // Checked before writing, so a huge argument never makes a huge buffer.
        std::size_t size = requestHeaderSize + 4 + request.command.size() + 4;
        // For the command "/a" and one argument "b": 24 + 4 + 2 + 4, then 4 + 1, makes 39.
        for (const auto& argument : request.arguments)
            size += 4 + argument.size();
        if (size > helperMaxFramePayload)
            return std::nullopt;

        writer.string (request.command);
        writer.u32 (static_cast<std::uint32_t> (request.arguments.size()));
        for (const auto& argument : request.arguments)
            writer.string (argument);
    }

    return writer.frame();
}

std::optional<std::uint32_t> decodeHelperFrameLength (std::span<const std::uint8_t, helperFrameLengthSize> lengthField)
{
    // Four bytes always yield a number, so only the limit can fail. A length of 0 passes here; the
    // payload decoders refuse it, since they need a header or a status.
    const auto length = Reader (lengthField).u32();
    if (! length || *length > helperMaxFramePayload)
        return std::nullopt;
    return length;
}

std::optional<HelperRequest> decodeHelperRequest (std::span<const std::uint8_t> payload)
{
    if (payload.size() > helperMaxFramePayload)
        return std::nullopt;

    Reader reader (payload);
    const auto uuid = reader.take (helperInterfaceUuid.size());
    const auto major = reader.u16();
    const auto minor = reader.u16();
    const auto operation = reader.u32();

    // The header's reads are tested together, so a payload too short for one of them fails here
    // whatever the others gave. The operation is tested as a number before it is cast to the enum.
    if (! uuid || ! std::equal (uuid->begin(), uuid->end(), helperInterfaceUuid.begin()) || ! major || ! minor
        || *major != helperInterfaceMajorVersion || *minor != helperInterfaceMinorVersion || ! operation
        || ! isKnownOperation (*operation))
        return std::nullopt;

    HelperRequest request;
    request.operation = static_cast<HelperOperation> (*operation);

    if (request.operation == HelperOperation::execute)
    {
        auto command = reader.string();
        const auto count = reader.u32();
        // The count is limited before the loop trusts it. An empty command is well-formed here.
        if (! command || ! count || *count > helperMaxArgumentCount)
            return std::nullopt;

        request.command = std::move (*command);
        for (std::uint32_t k = 0; k < *count; ++k)
        {
            auto argument = reader.string();
            if (! argument)
                return std::nullopt;
            request.arguments.push_back (std::move (*argument));
        }
    }

    // Only Execute reads past the header, so a ping with even one byte behind it is refused here.
    if (! reader.atEnd())
        return std::nullopt;

    return request;
}

std::vector<std::uint8_t> encodeHelperReply (HelperOperation operation, const HelperReply& reply)
{
    Writer writer;
    writer.u32 (reply.status);

    // Ping, shutdown and any failed call send the status alone, a payload of 4 bytes.
    if (reply.status == helperStatusOk)
    {
        if (operation == HelperOperation::getVersion)
            writer.string (reply.versionData);
        else if (operation == HelperOperation::execute)
            writer.u32 (static_cast<std::uint32_t> (reply.executeResult));
    }

    return writer.frame();
}

std::optional<HelperReply> decodeHelperReply (HelperOperation operation, std::span<const std::uint8_t> payload)
{
    if (payload.size() > helperMaxFramePayload)
        return std::nullopt;

    Reader reader (payload);
    const auto status = reader.u32();
    if (! status)
        return std::nullopt;

    HelperReply reply;
    reply.status = *status;

    if (reply.status == helperStatusOk)
    {
        if (operation == HelperOperation::getVersion)
        {
            // Read as raw bytes because Reader::string would refuse the NUL that versionData
            // includes.
            const auto size = reader.u32();
            const auto bytes = size ? reader.take (*size) : std::nullopt;
            if (! bytes)
                return std::nullopt;
            reply.versionData.assign (bytes->begin(), bytes->end());
        }
        else if (operation == HelperOperation::execute)
        {
            const auto result = reader.u32();
            if (! result)
                return std::nullopt;
            // Undoes the cast in encodeHelperReply: -1 travels as 0xffffffff and comes back as -1.
            reply.executeResult = static_cast<std::int32_t> (*result);
        }
    }

    // With a status other than helperStatusOk nothing more was read, so a result sent along with
    // it makes the reply malformed.
    if (! reader.atEnd())
        return std::nullopt;

    return reply;
}

bool isValidHelperCallerId (std::string_view callerId)
{
    constexpr std::size_t longest = 64;
    return ! callerId.empty() && callerId.size() <= longest
           && std::all_of (callerId.begin(), callerId.end(),
                           [] (char c) {
                               // The ranges are spelled out so that the locale has no say. "/" and
                               // "." fail, which keeps the ID within one file name.
                               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                                      || c == '_' || c == '-';
                           });
}
} // namespace tolvin
