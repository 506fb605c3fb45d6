#pragma once
#include "engine/device/GCustomMediaSize.h"
#include "platform/rw/RWCString.h"
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>
#include <functional>

class GAttributeComposite;

// The custom paper size being edited, in the unit the user works in
// (hundredths of an inch or micrometres), with the smallest and largest size
// the printer takes and the user's stored sizes (list 276, kept by the driver
// object as the spooler's forms). The working size lives in the UI state
// under key 0x40000019: each change of it is recorded first, so that an
// undo frame puts it back and the rules see the key change. Several
// instances on one sheet share it.
class GMeasurementUnits : public GValueFeature {
public:
    // Unit codes of the sizes the plug-in edits.
    static constexpr int32_t kInches = GCustomMediaSize::eUnit_HundredthInch;
    static constexpr int32_t kMicrometres = GCustomMediaSize::eUnit_Micrometre;

    // Codes 0x4000 to 17383 are the user's stored sizes.
    static bool isCustomSizeCode(int32_t code);

    // Fills the smallest and largest size from the configuration.
    explicit GMeasurementUnits(GSheetModel* model);

    // The paper tab (UI state 0x40000054): 1 and 2 as they are, else 0.
    int16_t state() override;
    // The paper size, the stored list, key 264 or the working size changed.
    int changedInEdit() override;

    // 0 or 3: key 285 1 gives 0 and 2 gives 3, otherwise the locale's
    // measurement system. Every size is then brought to that unit.
    int32_t units();
    // Converts the working, smallest, largest and stored sizes to the unit
    // and writes key 285 (1 for 0, else 2).
    void setUnits(int32_t unit);

    // The working size in its unit; 0 without one.
    uint32_t width();
    uint32_t height();
    void setWidth(uint32_t width);
    void setHeight(uint32_t height);
    // The printer's limits in the working size's unit.
    uint32_t minimumWidth();
    uint32_t minimumHeight();
    uint32_t maximumWidth();
    uint32_t maximumHeight();

    // The size of the paper code at the settings' resolution, 1/100 inch
    // rounded, kept in the size's unit; nothing without such a medium.
    void fillFromConfiguration(GCustomMediaSize& size, int16_t code);
    // A new working size for the paper code: a standard paper's size, or a
    // copy of the stored custom size (code 1's size when the id is not
    // stored; none without the stored list).
    void selectSize(int16_t code);
    // Stores the working size (never wider than high) through the driver
    // object: non-zero when it was stored.
    int saveWorking();
    // Removes the stored size named like the working size; the paper size
    // and the fit-to-size target that named it fall back to the default.
    void deleteWorking();

    void rename(const RWCString& name);
    RWCString workingName();
    int16_t workingId();
    void setWorkingId(int16_t id);
    // The working size in the UI state; the UI state keeps it.
    GCustomMediaSize* working();

    // Stored sizes by exact name or by id; null when there is none.
    GCustomMediaSize* findByName(const RWCString& name);
    GCustomMediaSize* findById(int16_t id);
    // The stored sizes one after the other from the first lookup; 0 past the
    // last, which starts the walk again.
    int nextStoredSize(RWCString& name, int16_t& id);
    // A stored size of the working size's name is equivalent to it.
    int isSaved();
    int listChanged();
    // The sheet is not read-only.
    int writable();
    GAttributeComposite* storedList();

private:
    // Records the working size, then replaces it by a changed copy; nothing
    // is recorded when the change leaves it as it was.
    void changeWorking(const std::function<void(GCustomMediaSize&)>& change);
    uint32_t limit(const GCustomMediaSize& bound, bool height);

    GCustomMediaSize m_minimum;
    GCustomMediaSize m_maximum;
    uint32_t m_next = 0;
};
