/*
 * Keeps the list-file paths, the disabled bits and the fonts-present flag of the font storages in
 * the settings store. Nothing is cached between calls, and parallel tables turn an index into a
 * value name, a kind or an attribute key. Changing a path or a disabled bit leaves the
 * fonts-present flag alone, so UpdateMassStorageFontsFlag has to run afterwards to bring it into
 * line.
 */
#include "engine/fonts/MassStorageFonts.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"

namespace {

// kKinds, kFontStorageKeys and kFirstDimm follow the same index order, so adding or moving a
// storage means changing them together.
const char16_t* const kPathValueNames[kFontStorageCount] = {u"ROMAddOnFonts1", u"ROMAddOnFonts2", u"DiskFonts1",
    u"DiskFonts2", u"FlashFonts1", u"FlashFonts2", u"DIMMFonts1", u"DIMMFonts2", u"DIMMFonts3", u"DIMMFonts4"};
const int32_t kKinds[kFontStorageCount] = {1, 1, 2, 2, 3, 3, 4, 4, 4, 4};
const RWWString kMassStorageFonts(u"MassStorageFonts");
const RWWString kDisabledStorages(u"DisabledMSDs");
constexpr int kFirstDimm = 6;

bool isStorage(int index) { return index >= 0 && index < kFontStorageCount; }

RWWString storedPath(GSettingsStore& settings, int index)
{
    return isStorage(index) ? settings.stringValue(kPathValueNames[index], RWWString()) : RWWString();
}

// The driver directory and the platform's separator; both empty without
// platform services.
bool driverDirectory(RWWString& directory, char16_t& separator)
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return false;
    factory->driverDirectory(directory);
    separator = factory->pathSeparator();
    return true;
}

}  // namespace

const int32_t kFontStorageKeys[kFontStorageCount] = {eAttr_RomAddOnFonts1, eAttr_RomAddOnFonts2, eAttr_DiskFonts1,
    eAttr_DiskFonts2, eAttr_FlashFonts1, eAttr_FlashFonts2, eAttr_DimmFonts1, eAttr_DimmFonts2, eAttr_DimmFonts3,
    eAttr_DimmFonts4};

int32_t FontStorageKind(int index) { return isStorage(index) ? kKinds[index] : 0; }

int32_t FontStorageKey(int index) { return isStorage(index) ? kFontStorageKeys[index] : 0; }

RWWString FontStoragePath(GSettingsStore& settings, int index)
{
    const RWWString value = storedPath(settings, index);
    RWWString directory;
    char16_t separator = 0;
    if (value.isNull() || !driverDirectory(directory, separator)) return value;
    // A separator anywhere in the value keeps it as stored. With directory /drv and separator /,
    // the value fonts.lst is answered as /drv/fonts.lst.
    if (value.str().find(separator) != std::u16string::npos) return value;
    return directory + RWWString(std::u16string(1, separator)) + value;
}

int SetFontStoragePath(GSettingsStore& settings, int index, const RWWString& path)
{
    if (!isStorage(index)) return 0;
    RWWString directory;
    char16_t separator = 0;
    // The path is kept whole unless the test below finds it under the driver directory. The cut
    // takes the separator too: with directory /drv, the path /drv/f is stored as f.
    RWWString stored = path;
    // Only a directory followed by a separator is cut: "/drv2/f" is not below "/drv".
    if (driverDirectory(directory, separator) && !directory.isNull() && path.length() > directory.length() &&
        path.str().compare(0, directory.length(), directory.str()) == 0 && path[directory.length()] == separator)
        stored = RWWString(path.str().substr(directory.length() + 1));
    return settings.setStringValue(kPathValueNames[index], stored);
}

int HasMassStorageFonts(GSettingsStore& settings) { return settings.dWordValue(kMassStorageFonts, 0) == 1 ? 1 : 0; }

int SetHasMassStorageFonts(int flag, GSettingsStore& settings)
{
    return settings.setDWordValue(kMassStorageFonts, flag == 1 ? 1 : 0);
}

uint32_t DisabledFontStorages(GSettingsStore& settings) { return settings.dWordValue(kDisabledStorages, 0); }

int SetDisabledFontStorages(GSettingsStore& settings, uint32_t mask)
{
    return settings.setDWordValue(kDisabledStorages, mask);
}

bool IsFontStorageDisabled(GSettingsStore& settings, int index)
{
    // Testing the index first keeps the shift within the width of the mask.
    return isStorage(index) && (DisabledFontStorages(settings) & (1u << index)) != 0;
}

int EnableFontStorage(GSettingsStore& settings, int index, int enable)
{
    // The bits of the other storages are read and written back unchanged: from mask 0, switching
    // off storage 6 stores 0x40.
    uint32_t mask = DisabledFontStorages(settings);
    if (isStorage(index)) {
        if (enable == 1)
            mask &= ~(1u << index);
        else if (enable == 0)
            mask |= 1u << index;
    }
    (void)SetDisabledFontStorages(settings, mask);
    return 1;
}

int FindFreeFontStorage(GSettingsStore& settings, int first, int last)
{
    if (first < 0) first = 0;
    if (last >= kFontStorageCount) last = kFontStorageCount - 1;
    // Two passes make a storage without a path win over an earlier disabled one: with 6 disabled
    // but holding a path and 9 without one, a search from 6 to 9 answers 9. A range that is empty
    // after the limits above gives kNoFontStorage.
    for (int index = first; index <= last; ++index)
        if (storedPath(settings, index).isNull()) return index;
    for (int index = first; index <= last; ++index)
        if (IsFontStorageDisabled(settings, index)) return index;
    return kNoFontStorage;
}

int UpdateMassStorageFontsFlag(GSettingsStore& settings)
{
    bool present = false;
    // The disabled bit matters for DIMMs alone: a disk with a path counts as present even when
    // switched off. The loop ends at the first hit.
    for (int index = 0; index < kFontStorageCount && !present; ++index)
        present =
            !storedPath(settings, index).isNull() && (index < kFirstDimm || !IsFontStorageDisabled(settings, index));
    // The flag is written just when it differs, which is what lets the answer tell callers about a
    // change.
    if (present == (HasMassStorageFonts(settings) == 1)) return 0;
    (void)SetHasMassStorageFonts(present ? 1 : 0, settings);
    return 1;
}
