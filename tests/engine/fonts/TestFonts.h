#pragma once
#include "engine/fonts/GFontRequest.h"
#include "platform/fonts/FontFile.h"

#include <cstdint>
#include <string>

namespace kv::test {

// The font ID of a font file registered once for the whole test program.
inline int32_t testFontId(const std::string& path)
{
    static std::string paths[8];
    static int32_t ids[8] = {};
    for (int i = 0; i < 8; ++i) {
        if (paths[i] == path) return ids[i];
        if (paths[i].empty()) {
            paths[i] = path;
            ids[i] = kv::fonts::registerFontFile(path);
            return ids[i];
        }
    }
    return 0;
}

inline int32_t dejaVuId() { return testFontId(KV_DEJAVU_SANS); }
inline std::string generatedFontPath(const char* name) { return std::string(KV_TEST_FONT_DIR) + "/" + name; }
inline int32_t generatedFontId(const char* name) { return testFontId(generatedFontPath(name)); }

// A request for an upright, regular 20-unit font in character set 16, named
// as DejaVu Sans, without a job.
inline GFontRequest testFontRequest(int32_t fontId)
{
    GFontRequest r;
    r.fontId = fontId;
    r.info.emSize = 20;
    r.info.weight = 400;
    r.info.characterSet = 16;
    r.info.xScale = 1.0f;
    r.info.yScale = 1.0f;
    r.info.faceName = "DejaVu Sans";
    r.rendition.requestedWeight = 400;
    return r;
}

}  // namespace kv::test
