#pragma once
#include <cstdint>

class GSheetModel;

// From a setting's value to the string id of its display name in the
// resource library; 0xFFFF for a value not listed.
namespace GStringIdTables {

uint16_t stringIds11301(int16_t value);
uint16_t stringIds13000(int16_t value);
uint16_t stringIds11150(int16_t value);
uint16_t stringIds12120(int16_t value);
uint16_t stringIds11032(int16_t value);
uint16_t stringIds11047(int16_t value);
uint16_t stringIds11351(int16_t value);
// The resource id of the first mapping with that device id in the driver's
// resource mappings, or in its second mapping list.
uint16_t resourceIdByDeviceId(int16_t deviceId, GSheetModel* model);
uint16_t resourceIdByDeviceId84(int16_t deviceId, GSheetModel* model);

}  // namespace GStringIdTables
