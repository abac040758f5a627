#pragma once

#include "foundation/code_signature.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <optional>
#include <string>

namespace tolvin
{
/** Why a helper running as root could not trust what it reads, or nothing
    when it can: every folder from the file system's root down to the helper's
    own folder (the main program's folder among them), the trust folder and its
    anchor and signer files must belong to owner (root) and be writable by
    nobody else (a folder with the sticky bit, such as /tmp, may be writable
    by all), and none may be a symbolic link. Otherwise a user could put other
    programs or another trust anchor where the helper looks. */
std::optional<std::string> findUntrustedLayoutPart (const juce::File& helperFolder, const CodeSignatureTrust& trust,
                                                    uid_t owner);
} // namespace tolvin
