/*
 * Splits a platform face name into flag and name: "@Face" gives 1 and "Face".
 */
#include "engine/fonts/GFontInfo.h"

void GFontInfo::setPlatformFaceName(const RWCString& name)
{
    const bool vertical = name.length() > 0 && name.data()[0] == '@';
    isVertical = vertical ? 1 : 0;
    faceName = vertical ? RWCString(name.data() + 1, name.length() - 1) : name;
}
