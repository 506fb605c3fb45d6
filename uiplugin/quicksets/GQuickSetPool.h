#pragma once
#include "platform/rw/RWCString.h"
#include "uiplugin/features/GFeature.h"
#include "uiplugin/watermarks/GWatermarkSelection.h"

#include <cstdint>
#include <memory>

class GAttributeComposite;
class GQuickSetState;

// The quick sets of a printer: named snapshots of the document settings that
// the printer's quick-set template lists, kept in the pool the sheet model
// stores in the printer's data. A new pool gets the printer's factory sets;
// every sheet adds the printer defaults' entry for its time. A quick set
// never holds the job PIN, since every user of the printer reads the pool.
// The features of a sheet share one state, found through its record table.
class GQuickSetPool : public GFeature {
public:
    explicit GQuickSetPool(GSheetModel* model);
    // The last feature of the sheet takes the printer defaults' entry out of
    // the pool and frees the shared state.
    ~GQuickSetPool() override;

    // The sheet's pool; a new one gets the factory sets first.
    GAttributeComposite* pool();
    // Copies of the configuration's factory sets (key 431), named by their
    // string ids and given the user's default paper size.
    void addFactorySets(GAttributeComposite* pool);
    // The template (key 375) under the name, in place of any entry of that
    // name; it becomes the defaults' name.
    void addDefaultsEntry(const RWCString& name);
    // The first entry of that exact name; null when there is none.
    GAttributeComposite* find(const RWCString& name);
    void beginIteration();
    // The name of the next entry; false at the end or at an entry without
    // a name.
    bool nextName(RWCString& name);
    bool exists(const RWCString& name);
    // The document's quick-set name (key 376): false when absent.
    bool currentName(RWCString& name);
    int16_t modifiedFlag();
    void setModifiedFlag(int16_t value);
    void setCurrentName(const RWCString& name);
    // The document's attributes that the template lists (the job PIN
    // excepted), then the name of a custom paper size.
    [[nodiscard]] std::unique_ptr<GAttributeComposite> snapshot();
    // Whether the entry of that name holds what a snapshot holds now.
    bool matches(const RWCString& name);
    bool isModified();
    // A snapshot under the name at the end of the pool, in place of an entry
    // of that name: 1; 0 with a message when the pool is full.
    int save(const RWCString& name);
    // Renames the current quick set: 1; 0 without one. An entry that had the
    // new name goes.
    int rename(const RWCString& newName);
    int remove(const RWCString& name);
    // Puts the entry's attributes into the settings and runs the rules; an
    // entry whose custom size or watermark is gone is stored again as it
    // applied.
    void apply(const RWCString& name);
    bool selectionChanged();
    bool poolChanged();
    bool writable();
    GQuickSetState& shared() const { return *m_state; }
    GWatermarkSelection& watermarks() { return m_watermarks; }

private:
    void recordPool(GAttributeComposite* pool);

    GQuickSetState* m_state = nullptr;
    uint32_t m_record = 0;
    GWatermarkSelection m_watermarks;
    uint32_t m_next = 0;
};
