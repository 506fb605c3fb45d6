#pragma once
#include "engine/fonts/GTTFilePool.h"

// The process-wide TrueType pool of the rendering driver. The driver reads
// no TrueType files yet: the pool opens no source.
class GTTFilePoolNT final : public GTTFilePool {
public:
    [[nodiscard]] GTTFontFile* openSource(int32_t) override { return nullptr; }
};

// Makes the driver's pool the process-wide one unless one is installed.
void CreateTTFilePoolNT();
