/*
 * Finds the printer font that can stand for a requested font. findMatchingDeviceFont walks the
 * lists and hands matchesDeviceFont to each list's own search through a small adapter. The cheap
 * comparisons come first and the face name list is searched last.
 */
#include "engine/pdl/DeviceFontMatch.h"

#include "engine/fonts/FaceNameList.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GFontInfo.h"

#include <algorithm>
#include <string_view>

namespace {

// Adapts the test to the search callback, whose untyped argument must point to a GFontInfo.
int deviceFontMatchesInfo(const GDeviceFontDescription& description, void* info)
{
    return matchesDeviceFont(*static_cast<const GFontInfo*>(info), description) ? 1 : 0;
}

}  // namespace

bool matchesDeviceFont(const GFontInfo& info, const GDeviceFontDescription& description)
{
    const std::vector<int32_t>& sets = description.characterSets();
    if (description.weight() != info.weight || description.isItalic() != info.isItalic ||
        std::find(sets.begin(), sets.end(), info.characterSet) == sets.end())
        return false;
    // A scalable font skips this test, as it can take on the size and stretch asked for.
    if (description.isScalable() == 0 &&
        (description.height() != info.emSize || info.xScale != 1.0f || info.yScale != 1.0f))
        return false;
    return faceNameListed(std::string_view(description.faceName().data(), description.faceName().length()),
        std::string_view(info.faceName.data(), info.faceName.length()));
}

DeviceFontMatch findMatchingDeviceFont(
    const GDeviceFontListComposite* lists, const GFontInfo& info, int32_t onlyListKey)
{
    DeviceFontMatch match;
    if (lists == nullptr) return match;
    for (uint32_t i = 0; i < lists->entries(); ++i) {
        const GDeviceFontList* list = lists->listAt(i);
        // Key 0 stands for no restriction, so a list whose own key is 0 cannot be singled out.
        if (list == nullptr || (onlyListKey != 0 && list->key() != onlyListKey)) continue;
        const GDeviceFontDescription* found = nullptr;
        // The cast only fits the callback's signature; the adapter reads the information and never
        // changes it.
        if (list->findIf(deviceFontMatchesInfo, const_cast<GFontInfo*>(&info), found) != 0 && found != nullptr) {
            match.list = list;
            match.description = found;
            return match;
        }
    }
    return match;
}
