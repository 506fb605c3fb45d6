#pragma once
#include <cstdint>

class GSheetModel;

// Where the features of one sheet find a record they share: its number in
// the sheet model's record table, kept in the UI state as two 16-bit values
// (the low half under one key, the high half under another). The values are
// written without a change record, so that no undo or revert of the sheet
// loses the link.
namespace GSheetRecordLink {

// The number stored under the two keys; 0 when either is missing.
uint32_t find(GSheetModel& model, int32_t lowKey, int32_t highKey);
// Stores the number, adding the keys when missing.
void store(GSheetModel& model, int32_t lowKey, int32_t highKey, uint32_t number);
// Removes both keys.
void clear(GSheetModel& model, int32_t lowKey, int32_t highKey);

}  // namespace GSheetRecordLink
