/*
 * Turns a storage mode, a private flag and three texts into feature settings and shows them again.
 * Messages enter through handleMessage: a click on a radio or the private box stores the choice
 * and redraws, while the text fields go through onFieldNotification, which filters during typing
 * and stores when the focus leaves. onCommand reads the whole control at once, so the dialog items
 * must be current before it runs. display works the other way, filling empty settings before it
 * writes the texts and deriving from mode, disk and private flag which items can be used.
 */
#include "uiplugin/controls/GJobStorageControl.h"

#include "platform/files/SystemInfo.h"
#include "platform/ui/Prsht.h"
#include "uiplugin/features/GJobStorageFeature.h"
#include "uiplugin/sheet/GUIResources.h"

#include <algorithm>

namespace {

constexpr size_t kJobStorageTextLength = 16;
constexpr size_t kHoldKeyLength = 4;
constexpr UINT kFillTextString = 12111;
// Longer than any user name the host gives; the name filter cuts it.
constexpr DWORD kUserNameBuffer = 257;

// Removal comes before the cut, so dropped characters do not count towards the 16. For example,
// ab"c becomes ABC and the answer is true.
bool nameFilter(std::u16string& text)
{
    std::u16string kept;
    for (char16_t c : text) {
        if (c < 32 || c > 126 || c == u'"') continue;
        kept += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    }
    if (kept.size() > kJobStorageTextLength) kept.resize(kJobStorageTextLength);
    if (kept == text) return false;
    text = kept;
    return true;
}

bool nameFilterWithFill(std::u16string& text, bool fill)
{
    bool changed = nameFilter(text);
    // The test follows the filtering, so a text made up only of removed characters is filled too.
    // If the loaded string is empty, the text stays empty.
    if (fill && text.empty()) {
        RWWString loaded;
        GUIResources::loadString(kFillTextString, loaded);
        std::u16string filled = loaded.str();
        nameFilter(filled);
        changed = changed || !filled.empty();
        text = filled;
    }
    return changed;
}

std::u16string loggedOnUser()
{
    char16_t name[kUserNameBuffer] = {};
    DWORD size = kUserNameBuffer;
    // A failed call gives an empty name, which filterUserName then replaces with the display
    // string.
    if (!GetUserNameW(name, &size)) return {};
    return name;
}

// The caption of each mode: with key 238 set, without it.
UINT captionString(int16_t mode, bool key238)
{
    switch (mode) {
    case 1:
        return key238 ? 12107 : 12102;
    case 2:
        return key238 ? 12108 : 12103;
    case 3:
        return key238 ? 12109 : 12104;
    case 4:
        return key238 ? 12110 : 12105;
    // Mode 0 and any value outside 1 to 4 share the caption for no storage.
    default:
        return key238 ? 12106 : 12101;
    }
}

}  // namespace

GJobStorageControl::GJobStorageControl(std::unique_ptr<GJobStorageFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items), m_storage(std::move(feature))
{ }

GJobStorageControl::~GJobStorageControl() = default;

int GJobStorageControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Windows sends PSN_KILLACTIVE when the page is about to lose activation, so edits still
        // in the fields are stored before that.
        if (header == nullptr || header->code != PSN_KILLACTIVE) return 0;
        onCommand();
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    const uint32_t id = LOWORD(wParam);
    // Text fields are matched first because their edit notifications would fail the BN_CLICKED
    // test below.
    for (const size_t field : {eItem_JobName, eItem_UserName, eItem_HoldKey})
        if (id == itemId(field)) return onFieldNotification(field, HIWORD(wParam));
    if (HIWORD(wParam) != BN_CLICKED) return 0;
    for (const size_t button : {eItem_None, eItem_Mode1, eItem_Mode2, eItem_Mode3, eItem_Mode4, eItem_Private}) {
        if (id != itemId(button)) continue;
        onCommand();
        // A full redraw follows, since the new choice can change the caption, the enabled items
        // and the default texts.
        display(1);
        return 1;
    }
    return 0;
}

void GJobStorageControl::onAttach()
{
    if (m_storage->value() != 0) fillDefaults();
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

void GJobStorageControl::display(int all)
{
    if (all == 0 && !m_storage->changedInEdit()) return;
    const int16_t mode = m_storage->value();
    const bool disk = m_storage->storageInstalled();
    const bool privateJob = m_storage->holdType() != 0;

    size_t shown = eItem_None;
    // Without a disk, a stored mode 1 or 3 leaves every radio clear, because its own radio is
    // hidden. onCommand then finds no mode and keeps the stored one.
    bool anyShown = true;
    switch (mode) {
    case 1:
        shown = eItem_Mode1;
        anyShown = disk;
        break;
    case 2:
        shown = eItem_Mode2;
        break;
    case 3:
        shown = eItem_Mode3;
        anyShown = disk;
        break;
    case 4:
        shown = eItem_Mode4;
        break;
    default:
        break;
    }
    for (const size_t radio : {eItem_None, eItem_Mode1, eItem_Mode2, eItem_Mode3, eItem_Mode4})
        CheckDlgButton(
            window(), static_cast<int>(itemId(radio)), anyShown && radio == shown ? BST_CHECKED : BST_UNCHECKED);
    for (const size_t diskItem : {eItem_Mode1, eItem_Mode3, eItem_Private})
        showItem(diskItem, disk ? 1 : 0);

    RWWString caption;
    GUIResources::loadString(captionString(mode, m_storage->key238() != 0), caption);
    GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(eItem_Caption)), caption);

    // Defaults go into the feature before its texts are read below, so a newly chosen mode shows
    // them at once.
    if (mode != 0) fillDefaults();
    setItemText(eItem_UserName, m_storage->userName());
    setItemText(eItem_JobName, m_storage->jobName());
    setItemText(eItem_HoldKey, m_storage->holdKey());

    // Mode 4 needs the key in any case, mode 3 only as a private job with a disk present.
    const bool keyed = mode == 4 || (mode == 3 && disk && privateJob);
    enableItem(eItem_UserName, mode != 0);
    enableItem(eItem_JobName, mode != 0);
    for (const size_t keyItem : {eItem_KeyLabel, eItem_HoldKey, eItem_KeyNote})
        enableItem(keyItem, keyed);
    enableItem(eItem_Mode3, disk);
    enableItem(eItem_Private, mode == 3 && disk);
    CheckDlgButton(window(), static_cast<int>(itemId(eItem_Private)), privateJob ? BST_CHECKED : BST_UNCHECKED);
}

void GJobStorageControl::onCommand()
{
    // Stays -1 when no radio is checked, and the stored mode is then left as it is.
    int16_t mode = -1;
    if (checked(eItem_None))
        mode = 0;
    else if (checked(eItem_Mode1))
        mode = 1;
    else if (checked(eItem_Mode2))
        mode = 2;
    else if (checked(eItem_Mode3))
        mode = 3;
    else if (checked(eItem_Mode4))
        mode = 4;
    // The public modes are never private; the others keep the box's state.
    m_storage->setHoldType(mode >= 0 && mode <= 2 ? 0 : checked(eItem_Private) ? 1 : 0);
    if (mode >= 0) m_storage->setValue(mode);

    // The texts are filtered again with fill, so a field emptied by the user is stored with its
    // default, even in mode 0.
    std::u16string user = itemText(eItem_UserName);
    filterUserName(user, true);
    m_storage->setUserName(user);
    std::u16string job = itemText(eItem_JobName);
    filterJobName(job, true);
    m_storage->setJobName(job);
    std::u16string key = itemText(eItem_HoldKey);
    filterHoldKey(key, true);
    m_storage->setHoldKey(key);
}

void GJobStorageControl::refreshState() { setState(m_storage->state()); }

bool GJobStorageControl::filterUserName(std::u16string& text, bool fill)
{
    bool changed = nameFilter(text);
    if (fill && text.empty()) {
        text = loggedOnUser();
        nameFilter(text);
        // Reached with an empty text when there is no logged-on user or when the filter removed
        // the whole name, for instance one without any character from 32 to 126.
        nameFilterWithFill(text, true);
        changed = changed || !text.empty();
    }
    return changed;
}

bool GJobStorageControl::filterJobName(std::u16string& text, bool fill) { return nameFilterWithFill(text, fill); }

bool GJobStorageControl::filterHoldKey(std::u16string& text, bool fill)
{
    std::u16string kept;
    for (char16_t c : text)
        if (c >= u'0' && c <= u'9' && kept.size() < kHoldKeyLength) kept += c;
    // Padding goes on the left: 1a2 is first reduced to 12 and becomes 0012, while 12345 was
    // already cut to 1234 above.
    if (fill && kept.size() < kHoldKeyLength) kept.insert(0, kHoldKeyLength - kept.size(), u'0');
    if (kept == text) return false;
    text = kept;
    return true;
}

// Only empty settings are touched, so repeated calls from onAttach and display keep what the user
// entered.
void GJobStorageControl::fillDefaults()
{
    if (m_storage->jobName().empty()) {
        std::u16string job;
        filterJobName(job, true);
        m_storage->setJobName(job);
    }
    if (m_storage->userName().empty()) {
        std::u16string user;
        filterUserName(user, true);
        m_storage->setUserName(user);
    }
    if (m_storage->holdKey().empty()) m_storage->setHoldKey(u"0000");
}

bool GJobStorageControl::checked(size_t index) const
{
    return IsDlgButtonChecked(window(), static_cast<int>(itemId(index))) == BST_CHECKED;
}

std::u16string GJobStorageControl::itemText(size_t index) const
{
    // Holds 64 characters and the terminator; longer input is cut by Windows here, and the filters
    // then shorten it to the field's own limit.
    char16_t text[kJobStorageTextLength * 4 + 1] = {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(index)), text, static_cast<int>(std::size(text)));
    return text;
}

void GJobStorageControl::setItemText(size_t index, const std::u16string& text)
{
    GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(index)), RWWString(text));
}

int GJobStorageControl::onFieldNotification(size_t index, WORD code)
{
    // Leaving the field is the moment to fill and store it. The filtered text goes back into the
    // item first, because onCommand reads the items again.
    if (code == EN_KILLFOCUS) {
        std::u16string text = itemText(index);
        if (filter(index, text, true)) setItemText(index, text);
        onCommand();
        display(1);
        return 1;
    }
    if (code != EN_CHANGE) return 0;
    // Filtering without fill lets the user empty the field while typing. Writing the text back
    // raises EN_CHANGE again, but the filtered text then passes unchanged and the second call
    // returns 0.
    std::u16string text = itemText(index);
    if (!filter(index, text, false)) return 0;
    HWND edit = GetDlgItem(window(), static_cast<int>(itemId(index)));
    DWORD start = 0, end = 0;
    // Replacing the text resets the caret, so the selection is saved first and limited to the new
    // length afterwards. A fifth digit typed at the end puts the caret at 5, and it returns to 4.
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    setItemText(index, text);
    const auto clamp = [&text](DWORD at) { return static_cast<WPARAM>(std::min<size_t>(at, text.size())); };
    SendMessageW(edit, EM_SETSEL, clamp(start), static_cast<LPARAM>(clamp(end)));
    return 1;
}

bool GJobStorageControl::filter(size_t index, std::u16string& text, bool fill)
{
    switch (index) {
    case eItem_UserName:
        return filterUserName(text, fill);
    case eItem_JobName:
        return filterJobName(text, fill);
    default:
        return filterHoldKey(text, fill);
    }
}
