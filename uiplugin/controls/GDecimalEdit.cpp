/*
 * Edits one dimension of a size as text. show() formats the model's value into the box, commit()
 * parses the box and store() clamps the result, and step() runs commit, change, store and show in
 * that order. The unit is asked from the model each time, and it decides both the text form and
 * the scale of the stored number. The dimension and its limits are reached through virtual
 * methods, so a derived class can edit another dimension by the same path.
 */
#include "uiplugin/controls/GDecimalEdit.h"

#include "uiplugin/sheet/GLocaleUnits.h"
#include "uiplugin/features/GMeasurementUnits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Far beyond any paper, small enough that a step or a unit factor stays
// inside 64 bits.
constexpr int64_t kDecimalEditCeiling = int64_t {1} << 48;

constexpr size_t kDecimalEditTextLength = 16;

std::optional<int64_t> parseWholeMillimetres(const std::string& text)
{
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return std::nullopt;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    int64_t value = 0;
    size_t digits = 0;
    // Reading stops at the first character that is no digit, so "12.7" counts as 12 and gives
    // 12000. The cap at each digit keeps the multiplications in range.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        value = std::min(value * 10 + (text[i] - '0'), kDecimalEditCeiling);
    if (digits == 0) return std::nullopt;
    value = std::min(value * 1000, kDecimalEditCeiling);
    return negative ? -value : value;
}

std::optional<int64_t> parseInches(const std::string& text)
{
    const char* start = text.c_str();
    char* end = nullptr;
    const double inches = std::strtod(start, &end);
    if (end == start || std::isnan(inches)) return std::nullopt;
    // For positive input the half rounds to the nearest hundredth when the cast drops the
    // fraction: 8.278 gives 828.3 and then 828.
    const double hundredths = inches * 100.0 + 0.5;
    const auto ceiling = static_cast<double>(kDecimalEditCeiling);
    // Checked before the cast, as converting a double beyond 64 bits, infinity included, is
    // undefined.
    if (hundredths >= ceiling) return kDecimalEditCeiling;
    if (hundredths <= -ceiling) return -kDecimalEditCeiling;
    return static_cast<int64_t>(hundredths);
}

}  // namespace

GDecimalEdit::GDecimalEdit(GSheetModel* model, const Item* items)
    : GDecimalEdit(std::make_unique<GMeasurementUnits>(model), items)
{ }

// Needed because the base and m_units must refer to the same object, which has to exist before the
// base is constructed.
GDecimalEdit::GDecimalEdit(std::unique_ptr<GMeasurementUnits> units, const Item* items)
    : GDialogControl(units.get(), items), m_units(std::move(units))
{ }

GDecimalEdit::~GDecimalEdit() = default;

int GDecimalEdit::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(wParam) != itemId(0)) return 0;
        if (HIWORD(wParam) == EN_KILLFOCUS) {
            commit();
            show();
            return 1;
        }
        if (HIWORD(wParam) == EN_SETFOCUS) {
            SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(0))), EM_SETSEL, 0, -1);
            return 1;
        }
        return 0;
    case WM_VSCROLL:
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(window(), static_cast<int>(itemId(1))))
            SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(0))), EM_SETSEL, 0, 0);
        return 1;
    case WM_NOTIFY: {
        const auto* change = reinterpret_cast<const NMUPDOWN*>(lParam);
        if (!change || change->hdr.code != UDN_DELTAPOS || change->hdr.idFrom != itemId(1)) return 0;
        // Only the sign counts, so one notification is one step however large its delta.
        step(change->iDelta > 0 ? 1 : -1);
        return 1;
    }
    default:
        return 0;
    }
}

void GDecimalEdit::onAttach()
{
    show();
    // The low word is the maximum and the high word the minimum, so the range is 0 to 1 and the up
    // arrow reports a positive delta.
    SendMessageW(GetDlgItem(window(), static_cast<int>(itemId(1))), UDM_SETRANGE, 0, MAKELPARAM(1, 0));
}

void GDecimalEdit::display(int all)
{
    if (all == 0 && !m_units->changedInEdit()) return;
    show();
}

void GDecimalEdit::show()
{
    const int32_t unit = m_units->units();
    showItem(2, unit != GMeasurementUnits::kMicrometres);
    showItem(3, unit == GMeasurementUnits::kMicrometres);
    const std::u16string text = format(dimension(), unit, GLocaleUnits::decimalSeparator());
    SetDlgItemTextW(window(), static_cast<int>(itemId(0)), text.c_str());
}

void GDecimalEdit::commit()
{
    char16_t text[kDecimalEditTextLength + 1] = {};
    GetDlgItemTextW(window(), static_cast<int>(itemId(0)), text, static_cast<int>(kDecimalEditTextLength + 1));
    const std::optional<int64_t> value = parse(text, m_units->units(), GLocaleUnits::decimalSeparator());
    if (value) store(*value);
}

void GDecimalEdit::step(int direction)
{
    commit();
    const bool metric = m_units->units() == GMeasurementUnits::kMicrometres;
    int64_t value = static_cast<int64_t>(dimension()) + direction * (metric ? 1000 : 10);
    // Drops to a whole tenth: 827 goes up to 837 and lands on 830, or down to 817 and lands on
    // 810.
    if (!metric) value = value / 10 * 10;
    store(value);
    show();
}

std::optional<int64_t> GDecimalEdit::parse(const std::u16string& text, int32_t unit, char16_t separator)
{
    std::string narrow;
    bool separated = false;
    for (char16_t c : text) {
        if (c == u'\0') break;
        // Only the first separator becomes a point; a second one is copied and ends the number. In
        // millimetres none is converted, so reading stops there.
        if (unit != GMeasurementUnits::kMicrometres && c == separator && !separated) {
            narrow += '.';
            separated = true;
        } else {
            // Anything outside ASCII ends the number.
            narrow += c < 0x80 ? static_cast<char>(c) : '\x7F';
        }
    }
    return unit == GMeasurementUnits::kMicrometres ? parseWholeMillimetres(narrow) : parseInches(narrow);
}

std::u16string GDecimalEdit::format(uint32_t value, int32_t unit, char16_t separator)
{
    char text[48];
    if (unit == GMeasurementUnits::kMicrometres) {
        // Widened to 64 bits so that adding 500 cannot wrap; it rounds to the nearest millimetre,
        // 215900 to 216.
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>((uint64_t {value} + 500) / 1000));
        return std::u16string(text, text + std::char_traits<char>::length(text));
    }
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value / 100));
    std::u16string shown(text, text + std::char_traits<char>::length(text));
    shown += separator;
    // Two places keep the zero: 805 becomes 8, the separator and 05.
    std::snprintf(text, sizeof text, "%02lu", static_cast<unsigned long>(value % 100));
    shown.append(text, text + std::char_traits<char>::length(text));
    return shown;
}

uint32_t GDecimalEdit::dimension() { return m_units->width(); }

void GDecimalEdit::setDimension(uint32_t value) { m_units->setWidth(value); }

uint32_t GDecimalEdit::minimum() { return m_units->minimumWidth(); }

uint32_t GDecimalEdit::maximum() { return m_units->maximumWidth(); }

void GDecimalEdit::store(int64_t value)
{
    const int64_t lowest = minimum(), highest = maximum();
    if (value > highest) value = highest;
    // Tested last, so the minimum wins if the limits cross. It comes from an unsigned value, so
    // the result is never negative and fits the cast.
    if (value < lowest) value = lowest;
    setDimension(static_cast<uint32_t>(value));
}
