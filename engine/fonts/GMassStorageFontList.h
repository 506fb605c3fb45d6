#pragma once
#include "engine/fonts/GMassStorageFontFile.h"

#include <cstdint>

class GDeviceFontList;

// The fonts of one mass storage's list file, as a device font list or
// through a callback for the user interface.
class GMassStorageFontList : public GMassStorageFontFile {
public:
    // Called for each font with its face name, selection string and fixed
    // fields; the answers are added up.
    using Callback = int32_t (*)(const RWCString& faceName, const RWCString& selectionString,
        const GMassStorageFontEntry& entry, void* userData);

    using GMassStorageFontFile::GMassStorageFontFile;

    // A new list (the caller's) of the fonts for device font lists, keyed by
    // the storage's attribute key, with the file's storage value; loads the
    // open file first when needed. Null without an open file or data.
    [[nodiscard]] virtual GDeviceFontList* deviceFontList();
    // Calls `callback` for every font of the open file, loading it first when
    // needed; answers the sum of its answers, 0 without an open file.
    virtual int32_t enumerate(Callback callback, void* userData);

    // Appends the fonts of a list file's bytes that are for device font
    // lists, as fonts of a storage of `storageKind`, and sets the list's
    // storage value; a damaged font ends the walk, keeping those before it.
    static void fillList(std::span<const uint8_t> data, int32_t storageKind, GDeviceFontList& list);
    // The character-set code of a list file's character-set value; 0 for a
    // value it does not know.
    static int32_t characterSetOf(uint16_t value);

private:
    bool ensureLoaded();

    Callback m_callback = nullptr;
    void* m_userData = nullptr;
    int32_t m_total = 0;
};
