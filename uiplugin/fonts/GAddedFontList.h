#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class GFontStorage;
class GSettingsStore;

// The added font storages (the DIMMs 6 to 9) as the storage editor changes
// them: the storages shown, those removed since the last apply and the
// names present at the last apply. Apply writes the changed storages'
// description files; cancel gives the printer back the applied storages.
class GAddedFontList : public GFeature {
public:
    explicit GAddedFontList(GSheetModel* model);
    ~GAddedFontList() override;

    // Appends a copy to the storages shown.
    virtual void addStorage(const GFontStorage& storage);
    // The first storage shown of that name is switched off in the printer
    // and moves to the removed ones.
    virtual void removeStorage(const RWWString& name);
    // Makes the storages shown the applied state: an empty added-fonts
    // object is stored when some were removed, and each modified storage
    // has its fonts' enabled flags written to its description file.
    virtual void apply();
    // Switches off the storages added since the last apply and gives the
    // removed ones their paths and switches back; empties both lists.
    virtual void cancel();

    // Null outside the list.
    GFontStorage* storageAt(int index) const;
    int storageCount() const { return static_cast<int>(m_current.size()); }
    // The enabled DIMM storages whose list files open and name themselves,
    // with their fonts, in place of the storages shown; a storage shown
    // with changed fonts is kept as it is.
    void load();
    // 10 when none of the DIMM storages is free.
    int firstFreeStorage();
    // Flag 1 hides the list files of the enabled DIMM storages, 0 shows
    // them again; answers the number of files changed.
    int setHidden(int flag);

    // The storage name of a list file's bytes: the zero-ended text at the
    // offset held at 14, read within the bytes; false when the offset lies
    // outside them.
    static bool storageName(std::span<const uint8_t> file, RWWString& name);

private:
    std::unique_ptr<GSettingsStore> m_settings;
    std::vector<std::unique_ptr<GFontStorage>> m_current;
    std::vector<std::unique_ptr<GFontStorage>> m_removed;
    std::vector<RWWString> m_appliedNames;
};
