/*
 * Keeps the font storages being edited in step with the printer's settings store. load fills
 * m_current from the list files; removing a storage switches it off in the settings at once and
 * parks it in m_removed, while changed font flags stay in memory. apply then writes those flags
 * and records the names as the new baseline, and cancel undoes the settings changes against that
 * baseline. m_settings is null when there is no factory, so each use of it is guarded.
 */
#include "uiplugin/fonts/GAddedFontList.h"

#include "driverui/GNTDriver.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/fonts/GMassStorageFontList.h"
#include "engine/fonts/MassStorageFonts.h"
#include "engine/foundation/GSettingsStore.h"
#include "engine/foundation/osfactry.h"
#include "platform/bytes/ByteReader.h"
#include "platform/files/FileCalls.h"
#include "platform/text/TextConversion.h"
#include "uiplugin/fonts/GFontDimmDescription.h"
#include "uiplugin/fonts/GFontStorage.h"
#include "uiplugin/sheet/GSheetModel.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int kFirstDimm = 6, kLastDimm = 9;
constexpr size_t kNameOffsetAt = 14;

// A storage's list file with its loaded bytes in view.
class StorageFile : public GMassStorageFontList {
public:
    using GMassStorageFontList::GMassStorageFontList;
    // data() is not reachable from outside the base; this opens it to load, which needs the raw
    // bytes for the storage's name.
    std::span<const uint8_t> bytes() const { return data(); }
};

// Enumeration callback: storage is the GFontStorage that load passes along. An entry with the
// kNotForDeviceLists bit set is taken as disabled.
int32_t takeFont(const RWCString& faceName, const RWCString&, const GMassStorageFontEntry& entry, void* storage)
{
    const int32_t enabled = (entry.technology & GMassStorageFontEntry::kNotForDeviceLists) ? 0 : 1;
    static_cast<GFontStorage*>(storage)->addFont(RWWString(kv::platform::ansiToUtf16(faceName.str())), enabled);
    return 1;
}

}  // namespace

GAddedFontList::GAddedFontList(GSheetModel* model)
    : GFeature(model),
      m_settings(GOSFactory::instance() ? GOSFactory::instance()->newSettingsStore(&model->driverObject()) : nullptr)
{ }

GAddedFontList::~GAddedFontList() = default;

void GAddedFontList::addStorage(const GFontStorage& storage)
{
    m_current.push_back(std::make_unique<GFontStorage>(storage));
}

void GAddedFontList::removeStorage(const RWWString& name)
{
    const auto held =
        std::find_if(m_current.begin(), m_current.end(), [&](const auto& storage) { return storage->name() == name; });
    if (held == m_current.end()) return;
    if (m_settings) (void)EnableFontStorage(*m_settings, (*held)->storageIndex(), 0);
    // The storage is kept whole, because cancel needs its index and path to switch it on again.
    // The move leaves an empty pointer behind, which the erase then drops.
    m_removed.push_back(std::move(*held));
    m_current.erase(held);
}

void GAddedFontList::apply()
{
    m_appliedNames.clear();
    GNTDriver& driver = model()->driverObject();
    // Must be tested before m_removed is cleared below.
    if (!m_removed.empty()) {
        // The engine reads the remaining storages afresh.
        const GDeviceFontListComposite empty;
        if (GOSFactory* factory = GOSFactory::instance())
            (void)factory->storeObject(&driver, RWWString(u"AddedFonts"), &empty);
    }
    // What was removed is now the applied state: a later cancel leaves it.
    m_removed.clear();
    for (const auto& storage : m_current) {
        // Recorded before the modified test, so that unchanged storages also count as applied and
        // a later cancel does not switch them off.
        m_appliedNames.push_back(storage->name());
        if (!storage->modified()) continue;
        GFontDimmDescription description(storage->storageIndex(), &driver);
        RWWString name;
        int32_t enabled = 0;
        // Ends when fontAt answers 0 past the last font. Each name found in the description marks
        // it changed, which is what makes saveIfChanged write.
        for (int32_t i = 0; storage->fontAt(i, name, enabled); ++i)
            (void)description.setEnabled(name, enabled);
        (void)description.saveIfChanged();
        // From here on load reads this storage from its file again instead of keeping the copy in
        // memory.
        storage->setModified(0);
    }
}

// Example: A and B were applied, then A was removed and C added. C is not among the applied names
// and is switched off, B is left alone, and A gets its path and switch back. Unapplied font flags
// vanish with m_current.
void GAddedFontList::cancel()
{
    for (const auto& storage : m_current) {
        const bool applied =
            std::find(m_appliedNames.begin(), m_appliedNames.end(), storage->name()) != m_appliedNames.end();
        if (!applied && m_settings) (void)EnableFontStorage(*m_settings, storage->storageIndex(), 0);
    }
    m_current.clear();
    for (const auto& storage : m_removed) {
        if (!m_settings) break;
        (void)SetFontStoragePath(*m_settings, storage->storageIndex(), storage->path());
        (void)EnableFontStorage(*m_settings, storage->storageIndex(), 1);
    }
    m_removed.clear();
}

GFontStorage* GAddedFontList::storageAt(int index) const
{
    return index >= 0 && index < storageCount() ? m_current[static_cast<size_t>(index)].get() : nullptr;
}

void GAddedFontList::load()
{
    // A storage whose fonts the user changed keeps those changes when it is
    // read again, until they are applied or cancelled.
    std::vector<std::unique_ptr<GFontStorage>> changed;
    // The move leaves null entries in m_current, so the clear has to follow before anything else
    // walks the list.
    for (auto& storage : m_current)
        if (storage->modified()) changed.push_back(std::move(storage));
    m_current.clear();
    if (!m_settings) return;
    for (int index = kFirstDimm; index <= kLastDimm; ++index) {
        if (IsFontStorageDisabled(*m_settings, index)) continue;
        StorageFile file(index, m_settings.get());
        int32_t key = 0;
        if (!file.open(key) || !file.load(key)) continue;
        RWWString name;
        if (!storageName(file.bytes(), name)) continue;
        // Index and path must both match: another file now standing in the same slot must not
        // inherit the old one's edits.
        const auto kept = std::find_if(changed.begin(), changed.end(),
            [&](const auto& storage) { return storage->storageIndex() == index && storage->path() == file.path(); });
        if (kept != changed.end()) {
            m_current.push_back(std::move(*kept));
            changed.erase(kept);
            continue;
        }
        auto storage = std::make_unique<GFontStorage>(name, file.path(), index);
        (void)file.enumerate(&takeFont, storage.get());
        // Filling the list is no user change; a storage starts out unmodified, so apply does not
        // rewrite its file.
        storage->setModified(0);
        m_current.push_back(std::move(storage));
    }
}

int GAddedFontList::firstFreeStorage()
{
    return m_settings ? FindFreeFontStorage(*m_settings, kFirstDimm, kLastDimm) : kNoFontStorage;
}

int GAddedFontList::setHidden(int flag)
{
    int changed = 0;
    for (int index = kFirstDimm; m_settings && index <= kLastDimm; ++index) {
        if (IsFontStorageDisabled(*m_settings, index)) continue;
        const RWWString path = FontStoragePath(*m_settings, index);
        if (path.isNull()) continue;
        const std::string file = kv::platform::utf16ToUtf8(path.str());
        const DWORD attributes = GetFileAttributesA(file.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        // Only the hidden bit is touched: with flag 1, attributes 0x20 become 0x22. Files already
        // as wanted are neither written nor counted.
        const DWORD wanted = flag == 1 ? (attributes | FILE_ATTRIBUTE_HIDDEN) : (attributes & ~FILE_ATTRIBUTE_HIDDEN);
        if (wanted != attributes && SetFileAttributesA(file.c_str(), wanted)) ++changed;
    }
    return changed;
}

bool GAddedFontList::storageName(std::span<const uint8_t> file, RWWString& name)
{
    kv::platform::ByteReader reader(file);
    uint32_t offset = 0;
    // The offset is checked before subspan, which requires it to lie within the bytes. In a file
    // with one font and a 36-byte header the name begins at 36.
    if (!reader.skip(kNameOffsetAt) || !reader.readU32(offset) || offset >= file.size()) return false;
    const auto text = file.subspan(offset);
    // Without a zero the name runs to the end of the bytes.
    const auto end = std::find(text.begin(), text.end(), uint8_t {0});
    name = RWWString(kv::platform::ansiToUtf16(std::string(text.begin(), end)));
    return true;
}
