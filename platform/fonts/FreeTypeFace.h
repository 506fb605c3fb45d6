#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kv::fonts {

// One FreeType face with a library of its own, so that faces used on
// different threads never share a library. Both are released together.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    FreeTypeFace() = default;
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
    ~FreeTypeFace()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

}  // namespace kv::fonts
