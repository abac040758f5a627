/*
 * Tests font data by having FreeType open its first face, with a library instance made for each
 * call, so that calls share no state.
 */
#include "foundation/platform_font_data.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tolvin
{
bool isDecodableFontData (const juce::MemoryBlock& data)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face = nullptr;
    const bool decodable = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.getData()),
                                               static_cast<FT_Long> (data.getSize()), 0, &face)
                           == 0;
    // The face belongs to the library, so it is released first.
    if (face != nullptr)
        FT_Done_Face (face);
    FT_Done_FreeType (library);
    return decodable;
}
} // namespace tolvin
