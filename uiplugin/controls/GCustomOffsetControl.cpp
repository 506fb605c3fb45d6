/*
 * Moves a pair of offsets between dialog items and a feature object that holds them in tenths.
 * Radio clicks and edits losing focus go through onCommand(), which reads the dialog into the
 * feature, and then display(), which writes the feature back to the dialog. The up-down buttons
 * take the same route with a step added in between. What the user typed therefore lives only in
 * the edit boxes until onCommand() has run.
 */
#include "uiplugin/controls/GCustomOffsetControl.h"

#include "uiplugin/features/GCustomOffsetFeature.h"
#include "uiplugin/sheet/GUIResources.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr size_t kOffsetTextLength = 9;
// Far above any offset, low enough that the tenths stay inside 64 bits.
constexpr int64_t kTypedOffsetCeiling = int64_t {1} << 40;

enum : size_t {
    eItem_Default = 0,
    eItem_Custom = 1,
    eItem_Group1 = 2,
    eItem_Edit1 = 3,
    eItem_Spin1 = 4,
    eItem_Group2 = 5,
    eItem_Edit2 = 6,
    eItem_Spin2 = 7,
    eItem_Group3 = 8
};

}  // namespace

// The base gets the raw pointer before m_offsets takes ownership, and the steps are read through
// m_offsets, so that member must stay declared ahead of them.
GCustomOffsetControl::GCustomOffsetControl(std::unique_ptr<GCustomOffsetFeature> feature, const Item* items)
    : GDialogControl(feature.get(), items),
      m_offsets(std::move(feature)),
      m_step1(m_offsets->step1()),
      m_step2(m_offsets->step2())
{ }

GCustomOffsetControl::~GCustomOffsetControl() = default;

int GCustomOffsetControl::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NOTIFY: {
        // Notification structures start with NMHDR, so hdr can be read before the kind is known;
        // iDelta has a meaning only for UDN_DELTAPOS.
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (change == nullptr) return 0;
        const size_t button = change->hdr.idFrom == itemId(eItem_Spin1) ? eItem_Spin1
            : change->hdr.idFrom == itemId(eItem_Spin2)                 ? eItem_Spin2
                                                                        : eItem_Default;
        if (button == eItem_Default) return 0;
        if (change->hdr.code == UDN_DELTAPOS) step(button, change->iDelta);
        return 1;
    }
    case WM_VSCROLL:
        for (const size_t edit : {eItem_Edit1, eItem_Edit2})
            SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(edit))), EM_SETSEL, 0, 0);
        return 0;
    case WM_COMMAND: {
        const uint32_t id = LOWORD(wParam);
        const WORD code = HIWORD(wParam);
        if (code != BN_CLICKED && code != EN_KILLFOCUS) return 0;
        for (const size_t item : {eItem_Default, eItem_Custom, eItem_Edit1, eItem_Edit2}) {
            if (id != itemId(item)) continue;
            onCommand();
            display(1);
            return 1;
        }
        return 0;
    }
    default:
        return 0;
    }
}

void GCustomOffsetControl::onAttach() { display(1); }

void GCustomOffsetControl::display(int all)
{
    if (all == 0 && !m_offsets->changedInEdit()) return;
    if (!m_offsets->isPresent()) {
        for (size_t i = eItem_Default; i <= eItem_Group3; ++i)
            showItem(i, 0);
        return;
    }
    const bool deviceOwn = m_offsets->mode() == 1;
    CheckRadioButton(window(), static_cast<int>(itemId(eItem_Default)), static_cast<int>(itemId(eItem_Custom)),
        static_cast<int>(itemId(deviceOwn ? eItem_Default : eItem_Custom)));
    for (const size_t item : {eItem_Group1, eItem_Group2, eItem_Spin1, eItem_Spin2, eItem_Edit1, eItem_Edit2})
        enableItem(item, deviceOwn ? 0 : 1);
    const struct {
        size_t edit;
        int16_t stored;
    } edits[] = {{eItem_Edit1, m_offsets->offset1()}, {eItem_Edit2, m_offsets->offset2()}};
    for (const auto& e : edits) {
        // Compared by value, so a typed "2.5" stays when 25 is stored instead of turning into the
        // padded "  2.5". Padded text does not parse here, since parse() takes no blanks, and goes
        // on to setItemTextIfChanged().
        const std::optional<int64_t> shown = parse(editText(e.edit));
        if (!shown || *shown != e.stored)
            GUIResources::setItemTextIfChanged(window(), static_cast<int>(itemId(e.edit)), RWWString(format(e.stored)));
    }
}

void GCustomOffsetControl::onCommand()
{
    if (IsDlgButtonChecked(window(), static_cast<int>(itemId(eItem_Default))) == BST_CHECKED) {
        m_offsets->setMode(1);
        m_offsets->resetOffsets();
        // Puts the reset offsets into the edits before the loop below reads them; otherwise the
        // old text would be stored again over the reset values.
        display(1);
    } else {
        m_offsets->setMode(0);
    }
    for (const size_t edit : {eItem_Edit1, eItem_Edit2}) {
        std::u16string text;
        // Blanks go first because format() pads with them: "  2.5" becomes "2.5" and parses to 25.
        for (char16_t c : editText(edit))
            if (c != u' ' && c != u'\t') text += c;
        const std::optional<int64_t> tenths = parse(text);
        if (!tenths) continue;
        if (edit == eItem_Edit1)
            m_offsets->setOffset1(*tenths);
        else
            m_offsets->setOffset2(*tenths);
    }
}

void GCustomOffsetControl::refreshState() { setState(m_offsets->state()); }

std::optional<int64_t> GCustomOffsetControl::parse(const std::u16string& text)
{
    const size_t point = text.find(u'.');
    // At most one digit may follow the point: "12.5" has its point at 2 and size 4 and passes,
    // "12.55" has size 5 and fails. A second point fails in the loop below as a non-digit.
    if (point != std::u16string::npos && point + 2 < text.size()) return std::nullopt;
    bool digit = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == point) continue;
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
        digit = true;
    }
    if (!digit) return std::nullopt;
    int64_t whole = 0, tenths = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i == point) continue;
        // Saturating at each digit keeps the next multiplication by ten inside 64 bits. "12.5"
        // leaves whole 12 and tenths 5, giving 125.
        if (point != std::u16string::npos && i > point)
            tenths = text[i] - u'0';
        else
            whole = std::min(whole * 10 + (text[i] - u'0'), kTypedOffsetCeiling);
    }
    return whole * 10 + tenths;
}

std::u16string GCustomOffsetControl::format(int16_t tenths)
{
    if (tenths <= 0) return u"0.0";
    std::u16string whole;
    // Digits come out last first, hence the insertion at the front. A whole part of 0 yields none,
    // which is why 5 shows only blanks before the point.
    for (int value = tenths / 10; value > 0; value /= 10)
        whole.insert(whole.begin(), static_cast<char16_t>(u'0' + value % 10));
    if (whole.size() < 3) whole.insert(0, 3 - whole.size(), u' ');
    return whole + u'.' + static_cast<char16_t>(u'0' + tenths % 10);
}

std::u16string GCustomOffsetControl::editText(size_t index) const
{
    char16_t text[kOffsetTextLength + 1] = {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(index)), text, static_cast<int>(std::size(text)));
    return text;
}

void GCustomOffsetControl::step(size_t button, int delta)
{
    // Text typed but not yet taken must count as the starting point, so it is stored before the
    // step is added.
    onCommand();
    if (button == eItem_Spin1) {
        const int64_t next = m_offsets->offset1() + (delta < 0 ? m_step1 : -m_step1);
        m_offsets->setOffset1(next);
    } else {
        const int64_t next = m_offsets->offset2() + (delta < 0 ? m_step2 : -m_step2);
        m_offsets->setOffset2(next);
    }
    display(1);
}
