/*
 * Hands each buffer to the spooler in one call and counts the bytes taken, even when the write
 * fell short.
 */
#include "render/GSpoolerChannelNT.h"

#include "platform/gdi/Winddi.h"

uint16_t GSpoolerChannelNT::write(const void* bytes, uint32_t length, uint32_t& written)
{
    if (m_printer == nullptr) return kNoPrinter;
    DWORD taken = 0;
    const BOOL ok = EngWritePrinter(m_printer, const_cast<void*>(bytes), length, &taken);
    written = taken;
    countWritten(taken);
    return ok && taken == length ? 0 : kWriteFailed;
}
