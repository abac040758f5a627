/*
 * Turns a file's 32-bit seed into keystream settings and XORs data with the repeating byte
 * sequence they give; applying it twice from the same offset restores the data.
 */
#include "foundation/meta_file_keystream.h"

namespace tolvin
{
MetaFileSeed MetaFileSeed::fromSeed (std::uint32_t seed) noexcept
{
    using namespace metaFileScrambling;
    return { static_cast<std::int64_t> (seed) ^ keyConstant,
             static_cast<int> ((seed >> periodShift) & periodMask) + periodMinimum,
             static_cast<int> (seed & paddingMask) };
}

MetaFileKeystream::MetaFileKeystream (const MetaFileSeed& seed) noexcept
    : generator (seed.key), key (seed.key), period (seed.period)
{
}

void MetaFileKeystream::apply (void* data, std::size_t size) noexcept
{
    auto* bytes = static_cast<std::uint8_t*> (data);

    for (std::size_t i = 0; i < size; ++i)
    {
        if (counter == period)
        {
            generator.setSeed (key);
            counter = 0;
        }

        bytes[i] ^= static_cast<std::uint8_t> (generator.nextInt (metaFileScrambling::keystreamBound));
        ++counter;
    }
}

void MetaFileKeystream::seek (std::int64_t offset) noexcept
{
    // Adding the period makes a negative offset wrap: with period 1024, offset 2050 needs 2 steps
    // and -1 needs 1023.
    const auto steps = static_cast<int> (((offset % period) + period) % period);
    generator.setSeed (key);

    // A plain nextInt moves the generator one step, like the bounded draw in apply.
    for (int i = 0; i < steps; ++i)
        generator.nextInt();

    counter = steps;
}
} // namespace tolvin
