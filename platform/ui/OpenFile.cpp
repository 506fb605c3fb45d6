/*
 * Answers GetOpenFileNameW without showing a window: the next OpenFileAnswer takes the place of
 * the user's choice. The call checks the caller's record, fetches the answer, lays folder and
 * names out as one text and copies it once it is known to fit. A cancel, an overlong result and a
 * choice each leave a line in the journal.
 */
#include "platform/ui/CommDlg.h"

#include "platform/text/TextConversion.h"
#include "platform/ui/WindowModel.h"

#include <algorithm>
#include <string>

namespace kv::ui {
namespace {

std::string openFileText(const std::u16string& text) { return "\"" + kv::platform::utf16ToUtf8(text) + "\""; }

// The buffer the dialog answers with: the folder and the names, and where
// the first name starts.
std::u16string openFileResult(const OpenFileAnswer& answer, bool several, WORD& firstName)
{
    std::u16string folder = answer.folder;
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    const std::u16string lead = folder == u"/" ? folder : folder + u'/';
    // One name makes a full path: folder "/data" and name "a.txt" give "/data/a.txt" and a zero,
    // with firstName 6.
    if (!several || answer.names.size() == 1) {
        firstName = static_cast<WORD>(lead.size());
        return lead + answer.names.front() + u'\0';
    }
    // Several names stay apart from the folder: "/data", "a.txt" and "b.txt", each closed by a
    // zero, with firstName 6 just past the first zero.
    firstName = static_cast<WORD>(folder.size() + 1);
    std::u16string out = folder + u'\0';
    for (const std::u16string& name : answer.names)
        out += name + u'\0';
    return out;
}

}  // namespace
}  // namespace kv::ui

BOOL GetOpenFileNameW(OPENFILENAMEW* lpofn)
{
    using namespace kv::ui;
    if (!lpofn || lpofn->lStructSize != sizeof(OPENFILENAMEW) || !lpofn->lpstrFile || lpofn->nMaxFile == 0)
        return FALSE;
    std::string shown = openFileText(lpofn->lpstrTitle ? lpofn->lpstrTitle : u"Open") + " in " +
        openFileText(lpofn->lpstrInitialDir ? lpofn->lpstrInitialDir : u"") + " filter " +
        std::to_string(lpofn->nFilterIndex);
    OpenFileAnswer answer;
    if (!nextOpenFileAnswer(answer) || answer.names.empty()) {
        journal("openfile", shown + " [cancelled]");
        return FALSE;
    }
    const bool several = (lpofn->Flags & OFN_ALLOWMULTISELECT) && (lpofn->Flags & OFN_EXPLORER);
    // Unless both flags are set, the first name alone counts, in the buffer and in the journal.
    if (!several) answer.names.resize(1);
    WORD firstName = 0;
    const std::u16string result = openFileResult(answer, several, firstName);
    // The result ends in an empty text: one more zero.
    if (result.size() + 1 > lpofn->nMaxFile || result.size() > 0xFFFF) {
        journal("openfile", shown + " [names too long]");
        return FALSE;
    }
    // The size check has also kept firstName within a WORD; the caller's buffer is untouched up to
    // here.
    std::copy(result.begin(), result.end(), lpofn->lpstrFile);
    lpofn->lpstrFile[result.size()] = u'\0';
    lpofn->nFileOffset = firstName;
    lpofn->nFilterIndex = answer.filterIndex;
    std::string names;
    for (const std::u16string& name : answer.names)
        names += (names.empty() ? "" : ", ") + kv::platform::utf16ToUtf8(name);
    journal("openfile",
        shown + " [chose " + names + " in " + openFileText(answer.folder) + " with filter " +
            std::to_string(answer.filterIndex) + "]");
    return TRUE;
}
