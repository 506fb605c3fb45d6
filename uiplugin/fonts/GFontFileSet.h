#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <memory>
#include <vector>

class GFontDimmDescription;
class GSettingsStore;

// The font installer's back end: the files the user chose, installed into
// the next free font DIMM storage, and the lists of files that could not be
// used. Ready description files are copied into the driver directory as a
// storage's file.
class GFontFileSet : public GFeature {
public:
    // The largest description file taken, in bytes, and one more.
    static constexpr size_t kTooLarge = 64535;

    explicit GFontFileSet(GSheetModel* model);
    ~GFontFileSet() override;

    // Takes the selected files of the folder that match the pattern: with
    // "*.kvd" (any letter case) description files are copied, with "*.pcm"
    // cartridge files and with any other pattern font metrics files are
    // converted into a new description of the target storage, which is then
    // enabled. Answers 1 when at least one font or description was taken.
    int install(const RWWString& folder, const RWWString& pattern);
    // Installs files named by their paths, each taken by its extension:
    // description files copied as storages of their own, then every
    // cartridge and font metrics file converted into one new description.
    // With no storage free the fonts go to the unreadable list. Answers 1
    // when at least one font or description was taken.
    int installFiles(const std::vector<RWWString>& paths);
    void select(const RWWString& fileName);
    int isSelected(const RWWString& fileName) const;
    int selectedCount() const { return static_cast<int>(m_selected.size()); }
    void clearLists();
    const RWWString& name() const { return m_name; }
    void setName(const RWWString& name) { m_name = name; }
    // The target storage; 10 when every DIMM storage is in use, looked up
    // again first.
    int storageIndex();
    // Copies a description file (ending in "KVD", under kTooLarge bytes)
    // into the driver directory as the target storage's file, never over an
    // existing file; 1 when copied, else the source goes to the unreadable
    // list.
    int copyDescription(const RWWString& sourcePath, const RWWString& fileName);

    int unreadableCount() const { return static_cast<int>(m_unreadable.size()); }
    RWWString unreadableAt(int index) const { return at(m_unreadable, index); }
    int rejectedCount() const { return static_cast<int>(m_rejected.size()); }
    RWWString rejectedAt(int index) const { return at(m_rejected, index); }
    int noScreenFontCount() const { return static_cast<int>(m_noScreenFont.size()); }
    RWWString noScreenFontAt(int index) const { return at(m_noScreenFont, index); }
    void addUnreadable(const RWWString& text) { m_unreadable.push_back(text); }
    void addRejected(const RWWString& text) { m_rejected.push_back(text); }
    void addNoScreenFont(const RWWString& text) { m_noScreenFont.push_back(text); }

private:
    enum Kind {
        eKind_Description,
        eKind_Cartridge,
        eKind_Metrics
    };

    // By the file pattern: "*.kvd" and "*.pcm" (any letter case) name
    // descriptions and cartridges, anything else font metrics.
    static Kind kindOf(const RWWString& pattern);
    // A description of the target storage, loaded, named after the set;
    // null when no storage is free.
    std::unique_ptr<GFontDimmDescription> newDescription();
    // Takes one file into the description (or as a storage of its own);
    // 1 when something was taken, else the file lands in a result list.
    int take(Kind kind, const RWWString& path, const RWWString& fileName, GFontDimmDescription* description);
    // Enables the target storage, saves its description and looks up the
    // next free storage.
    void finish(GFontDimmDescription& description);
    static RWWString at(const std::vector<RWWString>& list, int index);
    // The next free DIMM storage, 10 when none is.
    int freeDimmStorage();

    std::unique_ptr<GSettingsStore> m_settings;
    RWWString m_name;
    int m_storageIndex;
    std::vector<RWWString> m_selected;  // upper case
    std::vector<RWWString> m_unreadable;
    std::vector<RWWString> m_rejected;
    std::vector<RWWString> m_noScreenFont;
};
