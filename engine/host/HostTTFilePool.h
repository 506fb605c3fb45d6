#pragma once
#include "engine/fonts/GTTFilePool.h"

namespace kv::host {

// The TrueType pool of this host: a source per font ID of the platform's
// font services.
class HostTTFilePool : public GTTFilePool {
public:
    [[nodiscard]] GTTFontFile* openSource(int32_t fontId) override;
};

}  // namespace kv::host
