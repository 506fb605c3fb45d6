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
    eAttr_UiReadOnlySheet = 0x40000049,         // non-zero: the sheet may not be changed
    eAttr_UiFirstSourceState = 0x40000052,      // the first paper's source
    eAttr_UiAlternateSourceState = 0x40000053,  // the source of the pages after the first
    eAttr_UiPaperTab = 0x40000054,              // the paper section edited: 0 first, 1 later pages, 2 back cover
    eAttr_UiThirdQualityLock = 0x40000088,      // 1: the third print quality mode may not be chosen
    eAttr_UiQuickSetPool = 0x4000005C,          // key of a quick-set pool made empty
};
