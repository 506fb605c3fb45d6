/*
 * Answers with the user's units and decimal separator by asking GUserOSFactory at each call;
 * nothing is kept here between calls.
 */
#include "uiplugin/sheet/GLocaleUnits.h"

#include "driverui/GUserOSFactory.h"
#include "platform/text/TextConversion.h"

namespace GLocaleUnits {

bool measuresInInches() { return GUserOSFactory::userMeasure() == 1; }

char16_t decimalSeparator()
{
    const std::u16string text = kv::platform::ansiToUtf16(GUserOSFactory::userDecimalSeparator());
    return !text.empty() ? text[0] : u'.';
}

}  // namespace GLocaleUnits
