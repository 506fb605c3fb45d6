/*
 * Fills three list boxes on attach from the font file set the control owns, pairing dialog items
 * with the set's lists by their position in a table of member pointers.
 */
#include "uiplugin/fonts/GFontFilesControl.h"

#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/controls/GListBoxAccess.h"

// Bases are initialized before members, so files.get() is read before the move empties the
// parameter.
GFontFilesControl::GFontFilesControl(std::unique_ptr<GFontFileSet> files, const Item* items)
    : GDialogControl(files.get(), items), m_files(std::move(files))
{ }

GFontFilesControl::~GFontFilesControl() = default;

void GFontFilesControl::onAttach()
{
    using Count = int (GFontFileSet::*)() const;
    using At = RWWString (GFontFileSet::*)(int) const;
    const struct {
        Count count;
        At at;
    } groups[] = {
        {&GFontFileSet::unreadableCount, &GFontFileSet::unreadableAt},
        {&GFontFileSet::rejectedCount, &GFontFileSet::rejectedAt},
        {&GFontFileSet::noScreenFontCount, &GFontFileSet::noScreenFontAt},
    };
    for (size_t k = 0; k < 3; ++k) {
        GListBoxAccess list(window(), static_cast<uint16_t>(itemId(k)));
        list.resetContent();
        const int count = (m_files.get()->*groups[k].count)();
        // Goes from the last entry to the first: three files are added as 2, 1, 0.
        for (int i = count - 1; i >= 0; --i)
            (void)list.addString((m_files.get()->*groups[k].at)(i));
        enableItem(k, count > 0 ? 1 : 0);
    }
}
