#pragma once
#include <cstdint>

class GDeviceFontDescription;
class GDeviceFontList;
class GDeviceFontListComposite;
struct GFontInfo;

// The printer font test the PostScript and PCL 5e generators share: the same
// weight and style, the information's own character set among the
// description's sets, for a fixed-size printer font the same size at an
// unstretched realisation, and the face in the description's comma-ended
// face name list (faceNameListed).
bool matchesDeviceFont(const GFontInfo& info, const GDeviceFontDescription& description);

// A printer font found in the device font lists and the list that holds it;
// both null when none matched.
struct DeviceFontMatch {
    const GDeviceFontList* list = nullptr;
    const GDeviceFontDescription* description = nullptr;
};

// The first description of the lists, in their order, that matches `info`;
// with `onlyListKey` non-zero only the list of that key is searched.
DeviceFontMatch findMatchingDeviceFont(
    const GDeviceFontListComposite* lists, const GFontInfo& info, int32_t onlyListKey = 0);
