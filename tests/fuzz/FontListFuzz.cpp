/*
 * Puts arbitrary bytes through two readers of the font list format, the entry walk and the device
 * list filler, then stores the filled list and restores it. The filler's list is the input of the
 * last stage, so whatever it accepts must also survive the stream. A broken rule aborts the
 * process.
 */
#include "tests/fuzz/FontListFuzz.h"

#include "engine/fonts/GDeviceFontList.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <cstdlib>
#include <memory>
#include <sstream>

namespace {

// Unlike assert, this still stops the run in builds that define NDEBUG.
void check(bool condition)
{
    if (!condition) std::abort();
}

}  // namespace

void fuzzFontList(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    (void)GMassStorageFontFile::forEachEntry(
        bytes, false, [&](const RWCString& faceName, const RWCString& selection, const GMassStorageFontEntry& entry) {
            check(faceName.length() <= size && selection.length() <= size);
            check(!entry.characterSets.empty() && entry.characterSets.size() <= 16);
            return true;
        });

    GDeviceFontList list(0);
    GMassStorageFontList::fillList(bytes, 4, list);
    // Fonts not for device lists are skipped before their names are read, so
    // the list may hold fonts past a damaged one that ended the walk above.
    for (uint32_t i = 0; i < list.entries(); ++i) {
        GDeviceFontDescription font;
        check(list.at(i, font) == 1);
        // The upper bound is one above the 16 sets that the walk allows an entry.
        check(font.characterSets().size() >= 1 && font.characterSets().size() <= 17);
    }

    std::ostringstream out;
    {
        RWbostream stream(out);
        stream << &list;
    }
    std::istringstream in(out.str());
    RWbistream stream(in);
    const std::unique_ptr<RWCollectable> restored(recursiveRestoreFrom(stream));
    // The null test comes first, so the cast pointer is used only when something was restored.
    check(restored != nullptr && static_cast<const GDeviceFontList*>(restored.get())->entries() == list.entries());
}
