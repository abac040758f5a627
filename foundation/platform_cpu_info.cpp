#include "foundation/platform_cpu_info.h"

#include <juce_core/juce_core.h>

namespace tolvin
{
// Linux form: the kernel reports what CPUID gives in /proc/cpuinfo, for the
// first processor listed.
CpuIdentity readCpuIdentity()
{
    CpuIdentity identity;
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/cpuinfo").loadFileAsString());

    for (const auto& line : lines)
    {
        const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim().toStdString();

        if (key == "vendor_id" && identity.vendor.empty())
            identity.vendor = value;
        else if (key == "model name" && identity.brand.empty())
            identity.brand = value;

        if (! identity.vendor.empty() && ! identity.brand.empty())
            break;
    }

    return identity;
}
} // namespace tolvin
