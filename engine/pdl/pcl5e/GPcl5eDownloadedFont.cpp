/*
 * Hands out printer font numbers on first request and has the generator delete the numbered fonts
 * on release. A stored number of 0 means none has been taken yet, which is what both getters test.
 * Release returns at once for a record of size 0, so numbers taken before any bytes were charged
 * stay in place.
 */
#include "engine/pdl/pcl5e/GPcl5eDownloadedFont.h"

#include "engine/pdl/pcl5e/GPcl5e.h"

#include <atomic>

namespace {

constexpr uint32_t kLargestFontNumber = 32767;
constexpr int32_t kPrinterResident = 1;

std::atomic<uint32_t> gFontNumbersTaken {0};

}  // namespace

int32_t PclNextFontNumber()
{
    const uint32_t taken = gFontNumbersTaken.fetch_add(1, std::memory_order_relaxed);
    // Adding 1 after the modulo keeps 0 free to mean no number: a count of 32766 gives 32767, and
    // 32767 gives 1.
    return static_cast<int32_t>(taken % kLargestFontNumber + 1);
}

GPcl5eDownloadedFont::GPcl5eDownloadedFont(GPcl5e* generator) : GDownloadedFont(generator), m_pcl(generator) { }

int32_t GPcl5eDownloadedFont::fontNumber()
{
    if (m_wholeFontNumber == 0) m_wholeFontNumber = PclNextFontNumber();
    return m_wholeFontNumber;
}

int32_t GPcl5eDownloadedFont::pageFontNumber(uint16_t code)
{
    Page& page = m_pages[code >> 8];
    if (page.number == 0) page.number = PclNextFontNumber();
    return page.number;
}

void GPcl5eDownloadedFont::release()
{
    if (size() == 0) return;
    if (m_pcl != nullptr && kind() != kPrinterResident) {
        if (m_wholeFontNumber != 0) {
            m_pcl->deleteFont(m_wholeFontNumber);
        } else {
            for (Page& page : m_pages) {
                if (page.number == 0) continue;
                m_pcl->deleteFont(page.number);
                page.marked = 0;
            }
        }
    }
    // The generator's removeFont has nothing to do for PCL 5e: the numbers
    // above are the printer's names of the font.
    GDownloadedFont::release();
}
