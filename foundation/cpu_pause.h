#pragma once

namespace tolvin
{
/** Tells the processor that the calling thread is spinning on a value another
    thread will change, which saves power and frees the core's resources. */
inline void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
} // namespace tolvin
