/*
 * Carries the user's choice of font files from the file dialog to the font file set. An accepted
 * browse refills the set's selection and keeps the folder and the pattern; an install hands these
 * two to the set, which scans the folder and takes the names it finds selected. An install
 * therefore relies on what the last accepted browse left behind. Both steps start from WM_COMMAND
 * messages, and browsing can post the install button's own message so that the second step follows
 * by itself.
 */
#include "uiplugin/fonts/GFontFileControl.h"

#include "engine/fonts/MassStorageFonts.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/CommDlg.h"
#include "uiplugin/fonts/GFontFileSet.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/sheet/GUIResources.h"

#include <array>
#include <string>
#include <vector>

namespace {

// Indexed by storage number, not by position among the DIMM storages: storage 6 is named by string
// 13200.
constexpr UINT kFirstStorageName = 13194;
constexpr UINT kBrowseTitle = 13104;
constexpr size_t kFileBuffer = 1024;
constexpr int kLongestName = 511;
// The Explorer style makes the dialog part several names with zeros, the form that browse() takes
// apart.
constexpr DWORD kBrowseFlags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
constexpr char16_t kAllFontFiles[] = u"*.pfm;*.pcm;*.kvd";

// The filters in the order the dialog numbers them from 1: the name's
// string and the files.
struct FontFileFilter {
    UINT name;
    const char16_t* files;
};
constexpr FontFileFilter kFontFileFilters[] = {
    {13105, kAllFontFiles}, {13106, u"*.pfm"}, {13109, u"*.pcm"}, {13107, u"*.kvd"}};

// Pairs of zero-ended texts, ended by an empty one. A filter whose name is
// missing is named by its files, so that no empty name ends the list early.
std::u16string fontFileFilterList()
{
    // With string 13106 missing, the second pair becomes "*.pfm", zero, "*.pfm", zero.
    std::u16string list;
    for (const FontFileFilter& filter : kFontFileFilters) {
        RWWString name;
        if (GUIResources::loadString(filter.name, name) == 0) name = RWWString(filter.files);
        list += name.str() + u'\0' + filter.files + u'\0';
    }
    return list + u'\0';
}

}  // namespace

// The base is built before the members, so files.get() still finds the pointer that m_files takes
// over afterwards.
GFontFileControl::GFontFileControl(
    std::unique_ptr<GFontFileSet> files, std::unique_ptr<GModalSubDialog> results, const Item* items)
    : GDialogControl(files.get(), items), m_files(std::move(files)), m_results(std::move(results)), m_pattern(u"*.pfm")
{ }

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// declares them.
GFontFileControl::~GFontFileControl() = default;

void GFontFileControl::onAttach()
{
    const int index = m_files->storageIndex();
    if (index == kNoFontStorage) {
        enableItem(0, 0);
        enableItem(3, 0);
    } else {
        // A missing string leaves the name the set already has, and the edit shows that one.
        RWWString name;
        if (GUIResources::loadString(kFirstStorageName + static_cast<UINT>(index), name) > 0) m_files->setName(name);
    }
    SetDlgItemTextW(window(), static_cast<int>(itemId(0)), m_files->name().data());
}

int GFontFileControl::handleMessage(UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND) return 0;
    if (LOWORD(wParam) == itemId(3)) {
        install();
        return 0;
    }
    if (LOWORD(wParam) == itemId(2)) {
        browse();
        return 1;
    }
    return 0;
}

void GFontFileControl::install()
{
    // Room for 511 characters and the zero. The name must reach the set before the install, since
    // a new description is named from it.
    std::array<char16_t, kLongestName + 1> name {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(0)), name.data(), static_cast<int>(name.size()));
    m_files->setName(RWWString(name.data()));
    const int installed = m_files->install(m_folder, m_pattern);
    // The results are also shown after a successful install when a list has entries, as for a font
    // taken without a screen font.
    const bool listed = m_files->unreadableCount() + m_files->rejectedCount() + m_files->noScreenFontCount() > 0;
    if ((installed == 0 || listed) && m_results) m_results->run(window(), 0);
}

BOOL GFontFileControl::browse()
{
    std::vector<char16_t> file(kFileBuffer, u'\0');
    const std::u16string filters = fontFileFilterList();
    RWWString title;
    GUIResources::loadString(kBrowseTitle, title);
    OPENFILENAMEW dialog {};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window();
    dialog.lpstrFilter = filters.data();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = m_folder.data();
    dialog.lpstrTitle = title.data();
    dialog.Flags = kBrowseFlags;
    dialog.lpstrDefExt = kAllFontFiles;
    EnableWindow(window(), FALSE);
    const BOOL chosen = GetOpenFileNameW(&dialog);
    EnableWindow(window(), TRUE);
    const DWORD filter = dialog.nFilterIndex;
    // The filter number indexes the table from 1, and the character before the file name is read
    // below, so neither may be 0. A cancelled dialog skips the block and keeps the earlier
    // selection, folder and pattern.
    if (chosen && filter >= 1 && filter <= std::size(kFontFileFilters) && dialog.nFileOffset > 0 &&
        dialog.nFileOffset < file.size()) {
        m_files->clearLists();
        const std::u16string_view text(file.data(), file.size());
        // Several names follow the folder and its zero; one name follows the
        // folder's separator.
        const size_t first = dialog.nFileOffset;
        // "/fonts", zero, "a.pfm", zero, "b.pfm" has offset 7 and a zero at 6, so the folder is
        // the first 6 characters. "/fonts/a.pfm" also has offset 7 but a separator at 6; its
        // folder "/fonts/" loses the slash below, while a lone "/" is kept.
        const bool several = file[first - 1] == u'\0';
        std::u16string folder(text.substr(0, several ? first - 1 : first));
        while (folder.size() > 1 && folder.back() == u'/')
            folder.pop_back();
        std::u16string firstName;
        // An empty name ends the list. The npos test must come before the step forward, because
        // npos + 1 would wrap to 0 and start again at the folder.
        for (size_t at = first; at < file.size() && file[at] != u'\0';) {
            const size_t end = text.find(u'\0', at);
            const std::u16string name(text.substr(at, end - at));
            if (firstName.empty()) firstName = name;
            m_files->select(RWWString(name));
            if (!several || end == std::u16string_view::npos) break;
            at = end + 1;
        }
        m_folder = RWWString(std::move(folder));
        bool readAtOnce = false;
        // The first filter shows all kinds, so the first chosen name alone decides the pattern.
        if (filter == 1) {
            // Letter case does not count; the fold is to upper case.
            const std::u16string folded = kv::platform::foldCase(firstName);
            if (folded.find(u".KVD") != std::u16string::npos) {
                m_pattern = RWWString(u"*.kvd");
                readAtOnce = true;
            } else if (folded.find(u".PCM") != std::u16string::npos) {
                m_pattern = RWWString(u"*.pcm");
                readAtOnce = true;
            } else {
                m_pattern = RWWString(u"*.pfm");
            }
        } else {
            m_pattern = RWWString(kFontFileFilters[filter - 1].files);
        }
        // Posted rather than called, so that browse() finishes its own updates before the install
        // begins.
        if (readAtOnce)
            PostMessageW(window(), WM_COMMAND, MAKEWPARAM(itemId(3), BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(window(), static_cast<int>(itemId(3)))));
    }
    SetDlgItemTextW(window(), static_cast<int>(itemId(1)), m_folder.data());
    if (m_files->selectedCount() > 0 && m_files->storageIndex() != kNoFontStorage) enableItem(3, 1);
    return chosen;
}
