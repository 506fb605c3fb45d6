#include "engine/host/HostTTFilePool.h"

#include "engine/host/HostTTFontSource.h"
#include "platform/fonts/FontFile.h"

namespace kv::host {

GTTFontFile* HostTTFilePool::openSource(int32_t fontId)
{
    if (kv::fonts::fontFileOf(fontId) == nullptr) return nullptr;
    const auto key = static_cast<uint32_t>(fontId);
    if (GTTFontSource* pooled = find(key, 0)) {
        GTTFontFile* file = newFontFile(pooled);
        // find added a use for this call; the font file holds its own.
        (void)releaseSource(pooled);
        return file;
    }
    auto* source = new HostTTFontSource(key);
    addRecord(std::make_unique<GTTPoolRecord>(key));
    GTTFontFile* file = newFontFile(source);
    (void)add(source);
    return file;
}

}  // namespace kv::host
