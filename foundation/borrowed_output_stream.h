#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** Passes everything on to a stream it does not own: hands a stream to an
    owner that deletes what it is given (an audio format writer) without giving
    the stream away. The stream must outlive it. */
class BorrowedOutputStream final : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& target) : stream (target) {}

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, std::size_t numBytes) override { return stream.write (data, numBytes); }

private:
    juce::OutputStream& stream;
};
} // namespace tolvin
