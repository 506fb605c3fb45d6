#pragma once
#include "engine/fonts/GBitmapFont.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GFontRequest.h"
#include "engine/foundation/GConfiguration.h"

#include <cstdint>
#include <vector>

// What the generators' text tests make their fonts and printers from.
namespace kv::test {

// A request for a regular (weight 400) face of character set
// `characterSet` at `emSize`, characters 32 to 255, with the rendition
// flags `flags`.
inline GFontRequest fontRequest(const char* face, int16_t emSize = 50, int32_t characterSet = 4, uint32_t flags = 0)
{
    GFontRequest r;
    r.info.faceName = face;
    r.info.weight = 400;
    r.info.characterSet = characterSet;
    r.info.emSize = emSize;
    r.info.firstCharacter = 32;
    r.info.lastCharacter = 255;
    r.rendition.requestedWeight = 400;
    r.rendition.flags = flags;
    return r;
}

// A font that answers the kind bits it is given.
class KindFont : public GBitmapFont {
public:
    KindFont(const GFontRequest& request, int16_t kind) : GBitmapFont(request), m_kind(kind) { }
    KindFont(const KindFont& other) = default;
    int16_t fontKind() const override { return m_kind; }

private:
    int16_t m_kind;
};

// A configuration whose printer holds the given fonts in one list, which
// `kept` receives when given.
inline GConfiguration* printerFonts(const std::vector<GDeviceFontDescription>& fonts, GDeviceFontList** kept = nullptr)
{
    auto* list = new GDeviceFontList(1);
    for (const GDeviceFontDescription& each : fonts)
        list->append(each);
    if (kept != nullptr) *kept = list;
    auto* lists = new GDeviceFontListComposite;
    lists->insert(list);
    auto* configuration = new GConfiguration;
    configuration->insert(lists);
    return configuration;
}

}  // namespace kv::test
