/*
 * Reorders a bundle identifier's first three dot-separated parts and drops any others, so
 * "a.b.c.d" gives "b.c.a".
 */
#include "app/notification_presenter.h"

namespace tolvin
{
juce::String NotificationPresenter::applicationIdOf (const juce::String& bundleIdentifier)
{
    const auto parts = juce::StringArray::fromTokens (bundleIdentifier, ".", "");
    if (parts.size() < 3)
        return {};
    return parts[1] + "." + parts[2] + "." + parts[0];
}
} // namespace tolvin
