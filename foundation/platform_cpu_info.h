#pragma once

#include <string>

namespace tolvin
{
/** The processor as the start banner names it. */
struct CpuIdentity
{
    std::string vendor; ///< for example "GenuineIntel"; empty when unknown
    std::string brand;  ///< the model name, trimmed; empty when unknown
};

/** Reads the processor's vendor and brand texts. */
CpuIdentity readCpuIdentity();
} // namespace tolvin
