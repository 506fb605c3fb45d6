#include "uiplugin/features/GDecimalAmountFeature.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int16_t kDefaultInstalledMemory = 414;

// The typed number in the C form: ASCII only, the first separator as a
// point, blanks and a plus sign in front dropped.
std::string decimalText(const RWWString& text, char16_t separator)
{
    std::string out;
    bool separatorSeen = false;
    for (char16_t c : text.str()) {
        if (c == separator && !separatorSeen) {
            separatorSeen = true;
            out.push_back('.');
        } else if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            break;
        }
    }
    const size_t start = out.find_first_not_of(" \t\r\n\v\f");
    out.erase(0, start == std::string::npos ? out.size() : start);
    if (!out.empty() && out.front() == '+' && (out.size() < 2 || out[1] != '-')) out.erase(0, 1);
    return out;
}

}  // namespace

GDecimalAmountFeature::GDecimalAmountFeature(GSheetModel* model)
    : GValueRangeFeature(model, eAttr_InstalledMemory, eAttr_AvailableMemory)
{ }

int GDecimalAmountFeature::otherChanged() { return model()->documentSettings().wasChanged(eAttr_DiskInstalled); }

int16_t GDecimalAmountFeature::defaultAmount()
{
    int32_t value = 0;
    if (!model()->documentSettings().getValue(eAttr_MemoryWithoutDisk, value)) return kDefaultInstalledMemory;
    return static_cast<int16_t>(value);
}

int16_t GDecimalAmountFeature::amountFromText(const RWWString& text, char16_t separator)
{
    return amountFromText(text, separator, minimum(), maximum(), defaultAmount());
}

int16_t GDecimalAmountFeature::amountFromText(
    const RWWString& text, char16_t separator, int16_t minimum, int16_t maximum, int16_t fallback)
{
    const std::string decimal = decimalText(text, separator);
    double number = 0;
    const auto parsed = std::from_chars(decimal.data(), decimal.data() + decimal.size(), number);
    if (parsed.ec != std::errc() || !std::isfinite(number)) number = 0;
    // The integer part of the hundredths plus a half, kept wide until it is
    // known to lie in the range.
    const double hundredths = std::trunc(number * 100.0 + 0.5);
    if (hundredths < minimum || hundredths > maximum) return fallback;
    return static_cast<int16_t>(hundredths);
}
