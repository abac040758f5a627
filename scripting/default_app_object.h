#pragma once

#include <juce_core/juce_core.h>

namespace tolvin
{
/** A top-level object that the runtime looks for in the app table after the
    project script ran, and mirrors into the "App" tree. */
struct DefaultAppObject
{
    /** The field of the app table, and the key in the connect module's "treeRoots". */
    juce::Identifier name;
    /** A Lua expression that builds the object, for example "require('tolvin.audio').AudioGraph {}". */
    juce::String constructorCode;
    /** Whether the constructor code runs when the app table lacks the field. */
    bool createIfMissing = false;
    /** Whether the absence (and the creation) is logged. */
    bool reportIfMissing = false;
};
} // namespace tolvin
