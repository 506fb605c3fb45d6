/*
 * Advances the next code by one, 0x1FFF being followed by 0x2100.
 */
#include "engine/pdl/pclxl/GOceluneCodeRemapTable.h"

void GOceluneCodeRemapTable::codeAssigned()
{
    uint16_t next = static_cast<uint16_t>(nextCode() + 1);
    if (next == 0x2000) next = 0x2100;
    setNextCode(next);
}
