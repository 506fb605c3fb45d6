#pragma once

// The user's measurement system and decimal separator, as the driver's
// reading of the "Intl" section of WIN.INI gives them.
namespace GLocaleUnits {

// "iMeasure" is 1: the user measures in inches, as in the United States
// when it is missing; 0 is metric.
bool measuresInInches();
// The first character of "sDecimal"; '.' when it is missing or empty.
char16_t decimalSeparator();

}  // namespace GLocaleUnits
