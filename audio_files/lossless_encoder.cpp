#include "audio_files/lossless_encoder.h"

#include "audio_files/lossless_header.h"

#include <limits>

namespace tolvin::experimental::Lossless
{
namespace
{
    constexpr std::uint32_t allKinds[] = { 0, 1, 2, 3, 4 };

    /** Flushes the output when it goes, however the encoder leaves. */
    struct FlushOnExit
    {
        juce::OutputStream& output;
        ~FlushOnExit() { output.flush(); }
    };

    /** Tries every kind on one block and writes the smallest, ties going to
        the earlier kind. Trials go to two reused scratch streams, the best so
        far kept in one of them, so only the chosen coding reaches the output. */
    class BlockChooser
    {
    public:
        explicit BlockChooser (std::span<const std::uint32_t> kindsToTry) : kinds (kindsToTry) {}

        /** False, writing nothing, when no kind codes the block. */
        bool write (juce::OutputStream& output, std::span<const int* const> channels, EncodeStatistics& statistics)
        {
            std::optional<Candidate> chosen;
            for (const auto kind : kinds)
            {
                auto& trial = scratch[chosen ? 1 - chosen->stream : 0];
                trial.reset();
                const auto header = getBlockCodec (kind).encode (trial, channels);
                if (! header || (chosen && trial.getDataSize() >= scratch[chosen->stream].getDataSize()))
                    continue;
                chosen = Candidate { kind, *header, static_cast<int> (&trial - scratch.data()) };
            }
            if (! chosen)
                return false;
            const auto& best = scratch[chosen->stream];
            output.writeByte (static_cast<char> (chosen->kind));
            output.writeByte (static_cast<char> (chosen->header));
            output.write (best.getData(), best.getDataSize());
            ++statistics.blocks[chosen->kind][chosen->header];
            return true;
        }

    private:
        struct Candidate
        {
            std::uint32_t kind;
            std::uint8_t header;
            /** Which scratch stream holds its payload. */
            int stream;
        };

        std::span<const std::uint32_t> kinds;
        // Each starts with room for 256 bytes.
        std::array<juce::MemoryOutputStream, 2> scratch;
    };
} // namespace

std::variant<EncodeStatistics, EncodeError> encode (juce::OutputStream& output,
                                                    std::span<const EncoderChannel> channels,
                                                    const EncoderSettings& settings,
                                                    std::optional<std::vector<std::uint32_t>> kinds)
{
    const FlushOnExit flushOnExit { output };
    const std::span<const std::uint32_t> kindsToTry =
        kinds ? std::span<const std::uint32_t> (*kinds) : std::span<const std::uint32_t> (allKinds);
    const auto numChannels = static_cast<int> (channels.size());
    const auto length = channels.empty() ? 0 : channels[0].numFrames;

    writeHeader (output,
                 { numChannels, settings.bitsPerSample, length, static_cast<std::uint32_t> (settings.sampleRate) });
    EncodeStatistics statistics;
    if (length == 0)
        return statistics;

    const auto tablePosition = output.getPosition();
    const auto numEntries = getNumTableEntries (length);
    for (std::uint32_t i = 0; i < numEntries; ++i)
        output.writeInt (0);

    std::vector<juce::int64> offsets;
    offsets.reserve (numEntries);
    BlockChooser chooser (kindsToTry);
    std::array<std::array<int, smallBlockFrames>, maxChannels> padded {};
    std::array<const int*, maxChannels> targets {};
    const auto blocks = std::span (targets).first (static_cast<std::size_t> (numChannels));

    for (std::uint32_t blockStart = 0; blockStart < length; blockStart += smallBlockFrames)
    {
        if (blockStart % largeBlockFrames == 0)
            offsets.push_back (output.getPosition());
        const auto isLast = blockStart + smallBlockFrames >= length;
        for (std::size_t c = 0; c < blocks.size(); ++c)
        {
            if (! isLast)
            {
                targets[c] = channels[c].samples + blockStart;
                continue;
            }
            // The last block, also one of exactly 256 frames, is coded from zero-padded copies.
            auto& copy = padded[c];
            copy.fill (0);
            std::copy_n (channels[c].samples + blockStart, length - blockStart, copy.data());
            targets[c] = copy.data();
        }
        if (! chooser.write (output, blocks, statistics))
            return EncodeError::noCodec;
    }

    // The table's offsets are 32-bit: data they cannot address is refused.
    if (offsets.back() > std::numeric_limits<std::uint32_t>::max())
        return EncodeError::tooLarge;
    const auto fileEnd = output.getPosition();
    output.setPosition (tablePosition);
    for (const auto offset : offsets)
        output.writeIntBigEndian (static_cast<int> (offset));
    output.setPosition (fileEnd);
    return statistics;
}
} // namespace tolvin::experimental::Lossless
