#pragma once

#include <type_traits>

namespace tolvin::detail
{
/** The words of a kernel instance, one per choice that holds for a whole
    block; each family has one instance for every combination. */
struct InPlace
{
};
struct Separate
{
};
struct Stereo
{
};
struct Mono
{
};
struct AutoMakeUp
{
};
struct NoAutoMakeUp
{
};
struct Rms
{
};
struct Peak
{
};
struct ReturnToZero
{
};
struct LogDomain
{
};
struct HardKnee
{
};
struct SoftKnee
{
};
struct DryGainRamp
{
};
struct DryGainSteady
{
};

/** The seven words of one instance, as flags the loop folds away. */
template <typename Place, typename Layout, typename MakeUp, typename Detection, typename Smoothing, typename Knee,
          typename Dry>
struct KernelWords
{
    static constexpr bool inPlace = std::is_same_v<Place, InPlace>;
    static constexpr bool stereo = std::is_same_v<Layout, Stereo>;
    static constexpr bool autoMakeUp = std::is_same_v<MakeUp, AutoMakeUp>;
    static constexpr bool rms = std::is_same_v<Detection, Rms>;
    static constexpr bool returnToZero = std::is_same_v<Smoothing, ReturnToZero>;
    static constexpr bool hardKnee = std::is_same_v<Knee, HardKnee>;
    static constexpr bool dryGainRamp = std::is_same_v<Dry, DryGainRamp>;
};
} // namespace tolvin::detail
