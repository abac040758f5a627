/*
 * Checks the list of audio formats that all users share through Formats::get(). Its lookups accept
 * extensions with or without the dot and in either case. The list itself is made on demand, handed
 * to everyone who asks while a share is alive, and freed with the last share, also when several
 * threads ask at once.
 */
#include "audio_files/audio_file_formats.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using Formats = tolvin::AudioFileData::Formats;

TEST (AudioFileFormatsTest, KnowsTheBasicFormatsByExtensionIgnoringCase)
{
    const auto formats = Formats::get();
    // The whole extension has to match: ".wa" and ".wave" are both unknown although they resemble
    // ".wav", and so is a lone dot.
    const struct
    {
        const char* extension;
        bool known;
    } cases[] = {
        { ".wav", true },   { "wav", true },  { ".WAV", true },  { ".aiff", true }, { ".aif", true },
        { ".flac", true },  { ".ogg", true }, { ".zloq", true }, { ".ZLOQ", true }, { ".mid", false },
        { ".wave", false }, { ".wa", false }, { "", false },     { ".", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (formats->knowsExtension (c.extension), c.known) << c.extension;
    EXPECT_EQ (formats->getDefaultFormat()->getFormatName(), "WAV file");
    EXPECT_EQ (formats->findFormatForFileExtension ("zloq")->getFormatName(), "Tolvin Lossless file");
}

TEST (AudioFileFormatsTest, SharesOneListWhileAShareLivesAndMakesAFreshOneAfter)
{
    auto first = Formats::get();
    const auto* firstList = first.get();
    EXPECT_EQ (Formats::get().get(), firstList);

    const std::weak_ptr<Formats> watch = first;
    // The share made in the comparison above ended with its statement, so this was the last one.
    // The raw pointer dangles from here on.
    first.reset();
    EXPECT_TRUE (watch.expired()) << "the process keeps no share of its own";
    // Compared with null only, since a fresh list may lie at the old address.
    EXPECT_NE (Formats::get(), nullptr);
}

TEST (AudioFileFormatsTest, ThreadsAskingAtOnceGetTheSameList)
{
    constexpr int threadCount = 8;
    // Sized beforehand, so each thread writes its own element and no reference moves. A share
    // stored here also keeps the list alive for the threads that come later.
    std::vector<std::shared_ptr<Formats>> shares (threadCount);
    {
        // Each jthread joins in its destructor, so the end of this block guarantees that every
        // share is written before the comparison.
        std::vector<std::jthread> threads;
        for (auto& share : shares)
            threads.emplace_back ([&share] { share = Formats::get(); });
    }
    for (const auto& share : shares)
        EXPECT_EQ (share.get(), shares.front().get());
}
} // namespace
