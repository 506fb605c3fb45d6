#pragma once
#include "platform/rw/RWWString.h"

#include <cstdint>

class GSettingsStore;

// The printer's ten font mass storages, by index: two ROM add-on slots
// (0, 1), two disks (2, 3), two flash stores (4, 5) and four DIMMs (6 to 9).
// Each names its font list file in a per-printer value; "MassStorageFonts"
// says whether any storage holds fonts and "DisabledMSDs" has bit i set when
// storage i is switched off. Indexes outside 0 to 9 name no storage: their
// path is empty and they are never disabled.
inline constexpr int kFontStorageCount = 10;
inline constexpr int kNoFontStorage = 10;

// The storages' attribute keys, in index order.
extern const int32_t kFontStorageKeys[kFontStorageCount];

// 1 ROM add-on, 2 disk, 3 flash, 4 DIMM; 0 for no storage.
int32_t FontStorageKind(int index);
// The storage's attribute key; 0 for no storage.
int32_t FontStorageKey(int index);

// The storage's list file. A value without the platform's path separator is
// relative to the driver directory and answered joined to it.
RWWString FontStoragePath(GSettingsStore& settings, int index);
// Stores `path`, relative to the driver directory when it lies below it.
// Answers the store's result (0 for no storage).
int SetFontStoragePath(GSettingsStore& settings, int index, const RWWString& path);

int HasMassStorageFonts(GSettingsStore& settings);
int SetHasMassStorageFonts(int flag, GSettingsStore& settings);

// A missing mask is 0: every storage enabled.
uint32_t DisabledFontStorages(GSettingsStore& settings);
int SetDisabledFontStorages(GSettingsStore& settings, uint32_t mask);
bool IsFontStorageDisabled(GSettingsStore& settings, int index);
// `enable` 1 clears the storage's bit, 0 sets it, any other value keeps it;
// the mask is written back in every case. Answers 1.
int EnableFontStorage(GSettingsStore& settings, int index, int enable);
// The first storage from `first` to `last` without a path, else the first
// disabled one there, else kNoFontStorage.
int FindFreeFontStorage(GSettingsStore& settings, int first, int last);
// Brings "MassStorageFonts" up to date: fonts are present when a ROM, disk or
// flash storage has a path, or an enabled DIMM has one. Answers 1 when the
// stored value changed.
int UpdateMassStorageFontsFlag(GSettingsStore& settings);
