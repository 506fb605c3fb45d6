#include "engine/foundation/GPlatformInfo.h"

int32_t GPlatformInfo::family() const
{
    switch (m_code) {
    case 1:
        return 1;
    case 2:
    case 3:
    case 4:
        return 2;
    case 5:
        return 3;
    case 6:
    case 7:
    case 8:
        return 4;
    case 9:
        return 5;
    case 10:
        return 6;
    default:
        return 0;
    }
}
