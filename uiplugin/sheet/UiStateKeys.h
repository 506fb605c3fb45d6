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
    // The source of the pages after the first; the paper source rule's
    // message key (one above its state key) is the same key.
    eAttr_UiAlternateSourceState = 0x40000053,
    eAttr_UiPaperTab = 0x40000054,            // the paper section edited: 0 first, 1 later pages, 2 back cover
    eAttr_UiQuickSetPool = 0x4000005C,        // key of a quick-set pool made empty
    eAttr_UiCustomPresetLocked = 0x40000037,  // 1: the custom print-quality preset may not be chosen

    // The controls the setting rules guard and the indicators beside them;
    // each message key, one above its state key, holds the id of the string
    // that tells why (0 for none).
    eAttr_UiBackSideState = 0x4000001F,
    eAttr_UiPageLayoutState = 0x40000028,
    eAttr_UiSizeLayoutState = 0x4000002B,
    eAttr_UiFitToSizeState = 0x40000031,
    eAttr_UiStapleState = 0x4000003A,
    eAttr_UiDeviceQueryNote = 0x4000003D,
    eAttr_UiDeviceQueryState = 0x40000040,
    eAttr_UiPaperSizeState = 0x40000046,
    eAttr_UiRenderModeState = 0x4000004C,  // also the alternate text table's
    eAttr_UiResolutionEnhancementState = 0x4000004F,
    eAttr_UiPaperSourceState = 0x40000052,  // also the first paper's source
    eAttr_UiState70 = 0x40000070,           // a page-only value that no control shows
    eAttr_UiTonerSaveState = 0x40000072,
    eAttr_UiSwitchGroupState = 0x40000073,  // the five switches of keys 577 to 581
    eAttr_UiDeviceOptionState = 0x40000074,
    eAttr_UiBinderState = 0x40000079,
    eAttr_UiMediaQualityState = 0x40000082,
    eAttr_UiBackSideOptionState = 0x40000085,
    eAttr_UiQualityModeState = 0x40000088,  // 1 also locks the third print quality mode
    eAttr_UiMediaPoolSelectState = 0x4000008B,
    eAttr_UiMarginMediaState = 0x4000008E,
    eAttr_UiPhotoMediaState = 0x40000094,

    // The watermark editor's limit indicator (message key one above).
    eAttr_UiWatermarkLimitState = 0x4000005E,
    // The records the features of a sheet share, by their number in the
    // sheet model's record table: high and low 16 bits.
    eAttr_UiQuickSetStateHigh = 0x4000006A,
    eAttr_UiQuickSetStateLow = 0x4000006B,
    eAttr_UiWatermarkStateHigh = 0x4000006D,
    eAttr_UiWatermarkStateLow = 0x4000006E,
    // The path under which the changes of the watermark being edited are
    // recorded: no composite carries it, so putting them back touches no
    // definition of the list.
    eAttr_UiWatermarkWorkingCopy = 0x4000006F,
};
