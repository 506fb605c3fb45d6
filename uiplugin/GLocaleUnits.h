#pragma once

// The user's measurement system and decimal separator, as the "intl" section
// of WIN.INI keeps them.
namespace GLocaleUnits {

// "iMeasure" is 1 (the user measures in inches; missing reads 0, metric).
bool measuresInInches();
// The first character of "sDecimal"; '.' when it is missing or empty.
char16_t decimalSeparator();

}  // namespace GLocaleUnits
