#include "tests/support/fifo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvin::test
{
Fifo::Fifo (const juce::File& path) : file (path)
{
    EXPECT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0) << file.getFullPathName();
}

void Fifo::releaseReaders() const
{
    // Without a reader waiting this fails with ENXIO, which is just as well.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close (fd);
}
} // namespace tolvin::test
