#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The PCL XL binary binding as a reader sees it: which operator and attribute
// numbers exist, and the names of those the driver's jobs use. Kept apart
// from the engine's writer so that a job is checked against the binding, not
// against the code that wrote it.
namespace pxldump {

bool isOperator(uint8_t code);
bool isAttribute(uint8_t id);
// "BeginSession", or "Operator_0x5b" for a defined operator without a name here.
std::string operatorName(uint8_t code);
// "UnitsPerMeasure", or "Attribute_0x1c".
std::string attributeName(uint8_t id);
// The bytes as they are, except those outside printable ASCII, '"' and '\\',
// which become \xNN.
std::string printableText(std::string_view bytes);

}  // namespace pxldump
