/*
 * Encodes and decodes blocks of 256 frames by one of several codings: raw values, one repeated
 * sample, or a few stored values followed by bit-packed residuals. getBlockCodec hands out a
 * descriptor of function pointers, and the caller keeps the kind and header byte that decoding
 * needs, as neither is part of the payload. For the predicted codings, predict finds residuals and
 * their bit width, writeResiduals packs them, and reconstruct undoes both. Encoder and decoder
 * must agree on byte order, on the order of stored values and streams, and on the rounding of
 * stream sizes.
 */
#include "audio_files/lossless_block_codec.h"

#include <array>
#include <cstdlib>
#include <utility>

namespace tolvin::experimental::Lossless
{
namespace
{
    // The header keeps each width less one in four bits, so 0 to 15 stands for 1 to 16 and nothing
    // wider can be recorded.
    constexpr int maxErrorBits = 16;

    /** The 24-bit value of a 32-bit sample, its sign kept. */
    constexpr std::int32_t valueOf (int sample) noexcept
    {
        return sample >> 8;
    }

    /** The 32-bit sample of a value taken modulo 2^24. */
    constexpr int sampleOf (std::uint32_t value) noexcept
    {
        // The shift pushes out everything above bit 23, so sums may run past 24 bits before they
        // get here: 0x1000005 gives the same sample as 5, which is 1280.
        return static_cast<int> (value << 8);
    }

    // Low byte first, keeping the low 24 bits. The value -2 becomes FE FF FF; read24 returns
    // 0xFFFFFE, and sampleOf restores the sign by moving bit 23 to the top.
    void write24 (juce::OutputStream& output, std::int32_t value)
    {
        const auto bits = static_cast<std::uint32_t> (value);
        const char bytes[] = { static_cast<char> (bits & 0xff), static_cast<char> ((bits >> 8) & 0xff),
                               static_cast<char> ((bits >> 16) & 0xff) };
        output.write (bytes, sizeof (bytes));
    }

    /** The raw 24 bits of a stored value, unsigned. */
    constexpr std::uint32_t read24 (const std::uint8_t* bytes) noexcept
    {
        return std::uint32_t { bytes[0] } | std::uint32_t { bytes[1] } << 8 | std::uint32_t { bytes[2] } << 16;
    }

    // Rounds up to whole bytes, because each channel's stream starts on a byte boundary: 254
    // residuals of 3 bits are 762 bits and take 96 bytes.
    constexpr int residualBytes (int count, int bits) noexcept
    {
        return (count * bits + 7) / 8;
    }

    juce::String describeNothing (std::uint8_t)
    {
        return "n/a";
    }

    // A mono block has zero in the upper four bits, so its text still names 1 right error bit.
    juce::String describeErrorBits (std::uint8_t header)
    {
        return "Left error bits " + juce::String (getErrorBits (header, 0)) + ", Right error bits "
               + juce::String (getErrorBits (header, 1));
    }

    // Channel 0 goes into the lower four bits, channel 1 into the upper. Widths 5 and 12 give 4 |
    // 11 << 4 = 0xB4, and getErrorBits adds the one back.
    std::uint8_t headerOf (const std::array<int, maxChannels>& bits, int numChannels) noexcept
    {
        const auto low = bits[0] - 1;
        const auto high = numChannels == 2 ? bits[1] - 1 : 0;
        return static_cast<std::uint8_t> (high << 4 | low);
    }

    /** Reads a payload whole; false when the stream ends inside it. */
    bool readPayload (juce::InputStream& input, std::uint8_t* payload, int size)
    {
        return input.read (payload, size) == size;
    }

    // "none"

    std::optional<std::uint8_t> encodeNone (juce::OutputStream& output, std::span<const int* const> channels)
    {
        // This coding refuses no samples, so an encoder that has it among its kinds can code any
        // block, at 768 bytes per channel.
        for (const auto* channel : channels)
            for (int i = 0; i < smallBlockFrames; ++i)
                write24 (output, valueOf (channel[i]));
        return std::uint8_t { 0 };
    }

    int payloadSizeNone (int numChannels, std::uint8_t)
    {
        return 3 * smallBlockFrames * numChannels;
    }

    bool decodeNone (std::span<const DecodeTarget> targets, std::uint8_t header, juce::InputStream& input)
    {
        std::array<std::uint8_t, maxPayloadBytes> payload;
        const auto numChannels = static_cast<int> (targets.size());
        // The whole payload is read before any target is touched, which keeps the promise that a
        // short stream leaves the targets unwritten.
        if (! readPayload (input, payload.data(), payloadSizeNone (numChannels, header)))
            return false;
        const auto* bytes = payload.data();
        for (const auto& target : targets)
            for (int i = 0; i < smallBlockFrames; ++i, bytes += 3)
                target.samples[i] = sampleOf (read24 (bytes));
        return true;
    }

    // "constant"

    std::optional<std::uint8_t> encodeConstant (juce::OutputStream& output, std::span<const int* const> channels)
    {
        // All 32 bits are compared, across both channels as well as along each one. Stereo with
        // two different steady levels is therefore refused.
        const auto sample = channels[0][0];
        for (const auto* channel : channels)
            for (int i = 0; i < smallBlockFrames; ++i)
                if (channel[i] != sample)
                    return std::nullopt;
        output.writeInt (sample);
        return std::uint8_t { 0 };
    }

    int payloadSizeConstant (int, std::uint8_t)
    {
        return 4;
    }

    bool decodeConstant (std::span<const DecodeTarget> targets, std::uint8_t, juce::InputStream& input)
    {
        std::array<std::uint8_t, 4> payload;
        if (! readPayload (input, payload.data(), 4))
            return false;
        const auto sample = static_cast<int> (juce::ByteOrder::littleEndianInt (payload.data()));
        for (const auto& target : targets)
            std::fill (target.samples, target.samples + target.numFrames, sample);
        return true;
    }

    // "delta", "diff" and "diff2": stored values, then one residual stream per channel.

    /** What tells the three predicted codings apart. */
    template <BlockKind kind>
    struct Prediction;

    // The stored value is the block's minimum and not one of its samples in sequence, so all 256
    // frames need a residual.
    template <>
    struct Prediction<BlockKind::delta>
    {
        static constexpr int storedValues = 1;
        static constexpr int residuals = 256;
    };

    // The first sample is stored as it is, leaving 255 differences between neighbours.
    template <>
    struct Prediction<BlockKind::diff>
    {
        static constexpr int storedValues = 1;
        static constexpr int residuals = 255;
    };

    // Each prediction needs two earlier samples, so the first two are stored and 254 residuals
    // follow.
    template <>
    struct Prediction<BlockKind::diff2>
    {
        static constexpr int storedValues = 2;
        static constexpr int residuals = 254;
    };

    template <BlockKind kind>
    int payloadSizePredicted (int numChannels, std::uint8_t header)
    {
        using P = Prediction<kind>;
        // Stereo "diff" with widths 5 and 12 takes 6 bytes of stored values, then 160 and 383
        // bytes of residuals, 549 in all.
        auto size = 3 * P::storedValues * numChannels;
        for (int c = 0; c < numChannels; ++c)
            size += residualBytes (P::residuals, getErrorBits (header, c));
        return size;
    }

    /** Takes count b-bit fields out of the stream, least significant bit first,
        in 16-bit little-endian words and one final partial word, and hands
        each to emit. */
    template <int bits, typename Emit>
    inline void unpackResiduals (const std::uint8_t* stream, int count, Emit&& emit)
    {
        constexpr std::uint32_t mask = (std::uint32_t { 1 } << bits) - 1;
        const int totalBits = count * bits;
        // takeOut leaves fewer than bits bits, at most 15, so adding a 16-bit word fills at most
        // 31 and held cannot overflow.
        std::uint32_t held = 0;
        int numHeld = 0;
        const auto takeOut = [&]
        {
            // One word can complete several fields or none: at width 3 the first word yields five
            // fields and leaves one bit for the next.
            while (numHeld >= bits)
            {
                emit (held & mask);
                held >>= bits;
                numHeld -= bits;
            }
        };

        for (int word = 0; word < totalBits / 16; ++word, stream += 2)
        {
            held |= (std::uint32_t { stream[0] } | std::uint32_t { stream[1] } << 8) << numHeld;
            numHeld += 16;
            takeOut();
        }
        if (const int rest = totalBits % 16; rest != 0)
        {
            // The second byte is read only when the remaining bits reach into it; otherwise it
            // belongs to the next channel's stream or lies past the payload.
            std::uint32_t tail = stream[0];
            if (rest > 8)
                tail |= std::uint32_t { stream[1] } << 8;
            held |= (tail & ((std::uint32_t { 1 } << rest) - 1)) << numHeld;
            numHeld += rest;
            takeOut();
        }
    }

    /** Rebuilds 256 samples of one channel from its stored values and its
        residual stream; all sums wrap and keep 24 bits. */
    template <BlockKind kind, int bits>
    void reconstruct (const std::uint32_t* stored, const std::uint8_t* stream, int* out)
    {
        constexpr auto count = Prediction<kind>::residuals;
        if constexpr (kind == BlockKind::delta)
        {
            // These residuals are distances above the minimum, so they are not sign-extended. A
            // base of -10 is held as 0xFFFFF6; adding 25 gives 0x100000F, which sampleOf cuts to
            // 15.
            const auto base = stored[0];
            unpackResiduals<bits> (stream, count, [&] (std::uint32_t r) { *out++ = sampleOf (base + r); });
        }
        else if constexpr (kind == BlockKind::diff)
        {
            auto running = stored[0];
            *out++ = sampleOf (running);
            unpackResiduals<bits> (stream, count,
                                   [&] (std::uint32_t r)
                                   {
                                       // A 5-bit field of 29 means -3. Unsigned addition makes the
                                       // wrap well defined, and a negative difference still lowers
                                       // the running value.
                                       running += static_cast<std::uint32_t> (signExtend (r, bits));
                                       *out++ = sampleOf (running);
                                   });
        }
        else
        {
            auto beforePrevious = stored[0];
            auto previous = stored[1];
            *out++ = sampleOf (beforePrevious);
            *out++ = sampleOf (previous);
            unpackResiduals<bits> (stream, count,
                                   [&] (std::uint32_t r)
                                   {
                                       // Continues the straight line through the last two values
                                       // and adds the residual: after 10 and 13 the line predicts
                                       // 16, and a residual of -1 gives 15.
                                       const auto next = static_cast<std::uint32_t> (signExtend (r, bits))
                                                         + 2 * previous - beforePrevious;
                                       beforePrevious = previous;
                                       previous = next;
                                       *out++ = sampleOf (next);
                                   });
        }
    }

    using Reconstruction = void (*) (const std::uint32_t*, const std::uint8_t*, int*);

    template <BlockKind kind, std::size_t... widths>
    constexpr std::array<Reconstruction, sizeof...(widths)> makeReconstructions (std::index_sequence<widths...>)
    {
        // The index sequence counts 0 to 15, so the added one makes entry 0 the routine for width
        // 1. With the width a template argument, the masks and shifts are constants in each
        // routine.
        return { &reconstruct<kind, static_cast<int> (widths) + 1>... };
    }

    /** One routine per width, 1 to 16, indexed by width − 1. */
    template <BlockKind kind>
    constexpr auto reconstructions = makeReconstructions<kind> (std::make_index_sequence<maxErrorBits> {});

    template <BlockKind kind>
    bool decodePredicted (std::span<const DecodeTarget> targets, std::uint8_t header, juce::InputStream& input)
    {
        using P = Prediction<kind>;
        std::array<std::uint8_t, maxPayloadBytes> payload;
        const auto numChannels = static_cast<int> (targets.size());
        if (! readPayload (input, payload.data(), payloadSizePredicted<kind> (numChannels, header)))
            return false;

        // The stored values of all channels come first, so stereo "diff2" has its first residual
        // stream at byte 12.
        const auto* stream = payload.data() + 3 * P::storedValues * numChannels;
        for (int c = 0; c < numChannels; ++c)
        {
            std::array<std::uint32_t, P::storedValues> stored;
            for (int v = 0; v < P::storedValues; ++v)
                stored[static_cast<std::size_t> (v)] = read24 (payload.data() + 3 * (c * P::storedValues + v));
            const auto bits = getErrorBits (header, c);
            // getErrorBits gives 1 to 16 for every possible header byte, so the index stays within
            // the table whatever the stream contained.
            reconstructions<kind>[static_cast<std::size_t> (bits - 1)](stored.data(), stream,
                                                                       targets[static_cast<std::size_t> (c)].samples);
            stream += residualBytes (P::residuals, bits);
        }
        return true;
    }

    /** The number of bits that hold x, for x ≥ 1. */
    int bitLength (std::uint32_t x) noexcept
    {
        // The builtin is undefined for zero, so predict turns away all-zero residuals before
        // calling. For 5 the result is 3.
        return 32 - __builtin_clz (x);
    }

    /** One channel's residuals of a predicted coding and their width, or
        nothing when the coding cannot hold the channel. */
    template <BlockKind kind>
    bool predict (const int* samples, std::array<std::int32_t, smallBlockFrames>& residuals, int& bits)
    {
        if constexpr (kind == BlockKind::delta)
        {
            auto smallest = valueOf (samples[0]);
            auto largest = smallest;
            for (int i = 1; i < smallBlockFrames; ++i)
            {
                const auto v = valueOf (samples[i]);
                smallest = std::min (smallest, v);
                largest = std::max (largest, v);
                // The range can only grow, so the loop may stop here. A range of 65535 still fits
                // 16 bits.
                if (largest - smallest >= 65536)
                    return false;
            }
            // A flat channel would need width 0, which the header cannot express. Since
            // encodePredicted needs every channel to pass, one flat channel rules this coding out
            // for the whole block.
            if (largest == smallest)
                return false;
            bits = bitLength (static_cast<std::uint32_t> (largest - smallest));
            for (int i = 0; i < smallBlockFrames; ++i)
                residuals[static_cast<std::size_t> (i)] = valueOf (samples[i]) - smallest;
            return true;
        }
        else
        {
            constexpr auto first = Prediction<kind>::storedValues;
            std::uint32_t largest = 0;
            for (int i = first; i < smallBlockFrames; ++i)
            {
                const auto v = valueOf (samples[i]);
                // Values lie within 24 bits, so even the second difference stays within about 2^25
                // and cannot overflow an int.
                const auto e = kind == BlockKind::diff ? v - valueOf (samples[i - 1])
                                                       : v - 2 * valueOf (samples[i - 1]) + valueOf (samples[i - 2]);
                residuals[static_cast<std::size_t> (i - first)] = e;
                largest = std::max (largest, static_cast<std::uint32_t> (std::abs (e)));
            }
            // Zero throughout means a flat channel for "diff" and a flat or evenly rising or
            // falling one for "diff2"; both are declined, as in "delta".
            if (largest == 0)
                return false;
            // The extra bit carries the sign. A largest magnitude of 3 gives width 3, 32767 gives
            // 16, and 32768 gives 17, which is refused.
            bits = bitLength (largest) + 1;
            return bits <= maxErrorBits;
        }
    }

    template <BlockKind kind>
    std::optional<std::uint8_t> encodePredicted (juce::OutputStream& output, std::span<const int* const> channels)
    {
        using P = Prediction<kind>;
        const auto numChannels = static_cast<int> (channels.size());
        if (numChannels < 1 || numChannels > maxChannels)
            return std::nullopt;

        std::array<std::array<std::int32_t, smallBlockFrames>, maxChannels> residuals;
        std::array<int, maxChannels> bits {};
        // Every channel is analysed before the first byte goes out, because a refusal must leave
        // the output unwritten.
        for (int c = 0; c < numChannels; ++c)
            if (! predict<kind> (channels[static_cast<std::size_t> (c)], residuals[static_cast<std::size_t> (c)],
                                 bits[static_cast<std::size_t> (c)]))
                return std::nullopt;

        for (int c = 0; c < numChannels; ++c)
        {
            const auto* samples = channels[static_cast<std::size_t> (c)];
            // Recovers the minimum that predict subtracted: a first value of 7 with residual 3
            // gives 4.
            if constexpr (kind == BlockKind::delta)
                write24 (output, valueOf (samples[0]) - residuals[static_cast<std::size_t> (c)][0]);
            else
                for (int v = 0; v < P::storedValues; ++v)
                    write24 (output, valueOf (samples[v]));
        }
        // A second loop, since decodePredicted expects the streams after all stored values. Only
        // the first P::residuals entries are passed on; "diff" and "diff2" leave the array's end
        // unset.
        for (int c = 0; c < numChannels; ++c)
            writeResiduals (output, std::span (residuals[static_cast<std::size_t> (c)]).first (P::residuals),
                            bits[static_cast<std::size_t> (c)]);
        return headerOf (bits, numChannels);
    }

    template <BlockKind kind>
    BlockCodec makePredictedCodec (const char* name)
    {
        return { static_cast<std::uint32_t> (kind), &encodePredicted<kind>, &decodePredicted<kind>,
                 &payloadSizePredicted<kind>,       &describeErrorBits,     name };
    }
} // namespace

void writeResiduals (juce::OutputStream& output, std::span<const std::int32_t> residuals, int bits)
{
    // The mask cuts a negative residual to its two's-complement field, so -3 at width 5 is packed
    // as 29; without it the sign bits would spill into later fields.
    const auto mask = (std::uint32_t { 1 } << bits) - 1;
    std::uint32_t held = 0;
    int numHeld = 0;
    for (const auto residual : residuals)
    {
        held |= (static_cast<std::uint32_t> (residual) & mask) << numHeld;
        numHeld += bits;
        if (numHeld >= 16)
        {
            output.writeShort (static_cast<short> (held & 0xffff));
            held >>= 16;
            numHeld -= 16;
        }
    }
    // Nine to fifteen leftover bits take two bytes and one to eight take one, which matches the
    // size residualBytes computes for the decoder.
    if (numHeld > 8)
        output.writeShort (static_cast<short> (held & 0xffff));
    else if (numHeld > 0)
        output.writeByte (static_cast<char> (held & 0xff));
}

const BlockCodec& getBlockCodec (std::uint32_t kind)
{
    // An entry's position is its kind number, so the order here must follow BlockKind. Files store
    // these numbers, and at throws std::out_of_range for a kind beyond the table.
    static const std::array<BlockCodec, numBlockKinds> codecs {
        BlockCodec { 0, &encodeNone, &decodeNone, &payloadSizeNone, &describeNothing, "none" },
        BlockCodec { 1, &encodeConstant, &decodeConstant, &payloadSizeConstant, &describeNothing, "constant" },
        makePredictedCodec<BlockKind::delta> ("delta"),
        makePredictedCodec<BlockKind::diff> ("diff"),
        makePredictedCodec<BlockKind::diff2> ("diff2"),
    };
    return codecs.at (kind);
}
} // namespace tolvin::experimental::Lossless
