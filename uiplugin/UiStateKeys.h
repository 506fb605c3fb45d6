#pragma once
#include <cstdint>

// Keys of the UI-state composite (key 283): page-only values that the rules
// write and the controls read. A state key holds 0 (shown and enabled), 1
// (shown, disabled) or 2 (hidden).
enum UiStateKey : int32_t {
    eAttr_UiCustomMedia = 0x40000017,  // the medium made for the current custom size
    eAttr_UiWorkingSize = 0x40000019,  // the custom size being edited
    eAttr_UiDuplexState = 0x4000001C,
    eAttr_UiBookletState = 0x4000002E,
    eAttr_UiReadOnlySheet = 0x40000049,  // non-zero: the sheet may not be changed
    eAttr_UiPaperTab = 0x40000054,
    eAttr_UiQuickSetPool = 0x4000005C,  // key of a quick-set pool made empty

    // States of single-key options and the indicators beside them; an
    // indicator's message key (state key + 1) holds the id of the string
    // that explains the conflict.
    eAttr_UiBackSideState = 0x4000001F,
    eAttr_UiStapleState = 0x4000003A,
    eAttr_UiPaperSizeConflict = 0x40000046,
    eAttr_UiTextTableState = 0x4000004C,
    eAttr_UiTonerSaveState = 0x40000072,
    eAttr_UiDeviceOptionState = 0x40000074,
    eAttr_UiBinderState = 0x40000079,
};
