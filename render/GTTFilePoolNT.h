#pragma once
#include "engine/fonts/GTTFilePool.h"
#include "render/winnt/GTTFontKeyNT.h"

#include <mutex>
#include <string>
#include <vector>

class GTTFontFileNT;

// The process-wide TrueType pool of the rendering driver: one data source
// (GTTFontFileNT) per family name, italic bit and weight of the font
// objects' metrics, under a pool key the pool issues from its use counter.
// The font ID is the font object's key (GFontKeyTableNT).
class GTTFilePoolNT final : public GTTFilePool {
public:
    // A new font file on the source of the font object's face; null for a
    // font ID that names no font object with metrics.
    [[nodiscard]] GTTFontFile* openSource(int32_t fontId) override;

private:
    std::mutex m_keysMutex;
    std::vector<GTTFontKeyNT> m_keys;
};

// Makes the driver's pool the process-wide one unless one is installed.
void CreateTTFilePoolNT();
