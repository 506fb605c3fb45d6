#pragma once
#include "platform/ui/WinUser.h"
#include "uiplugin/sheet/GSettingsAccess.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class GAttribute;
class GAttributeComposite;
class GCustomMediaSize;
class GMedia;
class GNTDriver;
class GResourceMappingList;
class GRule;
class GSavedAttribute;
class MPersistentObject;
struct UI_PLUGIN_CONTEXT;

// A record that the features of one sheet share (a picture context, an edit
// state). Settings values name it by the number the sheet model issued.
class GSheetRecord {
public:
    virtual ~GSheetRecord() = default;
};

// The settings plug-in's state for one property sheet: the settings tree the
// pages edit, the printer's configuration and default settings, the
// quick-set pool, the rules and the bookkeeping of one edit (the old values
// of what changed, the changed keys, the undo frames and the window that
// began the change). Every page, control, feature and rule reaches the
// settings through it.
//
// The settings tree is the host's (`settingsSlot` is where the host keeps
// it). A reset to the printer's defaults puts a new tree there at once, which
// the host takes over, and keeps the replaced one until the model goes,
// since the host's sheet request may still hold it.
class GSheetModel {
public:
    using PageHook = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

    // Inserts an empty UI-state composite (key 283) into `*settingsSlot` and
    // takes the printer's default settings from the driver object.
    GSheetModel(GNTDriver& driver, GAttributeComposite** settingsSlot, uint32_t sheetFlags);
    // Over the host's context: its driver object (which must be the printer
    // interface's), its settings slot, its access flags, its page hook and
    // its printer and port names. Throws std::invalid_argument without such
    // a driver object; the entry points catch it.
    explicit GSheetModel(UI_PLUGIN_CONTEXT& context);
    virtual ~GSheetModel();
    GSheetModel(const GSheetModel&) = delete;
    GSheetModel& operator=(const GSheetModel&) = delete;

    // The rules pass: resets every rule once, then applies every rule to the
    // keys changed, round after round while rules change keys; a forced pass
    // runs one round even with nothing changed. At most 101 rounds; a pass
    // started from inside a pass returns at once. An edit undone during a
    // round leaves the round's later rules no changed keys.
    void runRules(int force);
    void addRule(std::unique_ptr<GRule> rule);
    // The rules in the order they run.
    const std::vector<std::unique_ptr<GRule>>& rules() const { return m_rules; }
    // Depth + 1; the outermost begin remembers the window and forgets the
    // saved copies and changed keys of the previous change.
    void beginChange(HWND source);
    int endChange();
    // Puts the saved copies back (the custom size list excepted), then runs
    // the rules forced.
    void restoreSaved(const std::vector<std::unique_ptr<GSavedAttribute>>& saved);
    void revertEdit();
    // The first call ever runs the rules forced; every call goes on to the
    // page hook.
    LRESULT pageMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // A fresh copy of the printer's defaults becomes the settings tree; the
    // UI state and the groups 366 and 367 carry over.
    void resetToPrinterDefaults();
    // Called before a value changes: a copy for the current change, the key
    // for the rules, and a copy in every open undo frame that has none of
    // that key yet.
    void attributeChanged(const GAttribute* attribute, const std::vector<int32_t>& path);
    void setFullPassPending(int flag) { m_fullPassPending = flag; }
    void pushUndoFrame();
    // Drops the newest frame, putting its copies back first with restore 1;
    // nothing without an open frame.
    void popUndoFrame(int restore);
    // Asks the printer for its configuration (and starts the status tool):
    // the query's status.
    uint16_t updateFromPrinter();
    int32_t reconcileSettings();
    // Bit 0: no control may be enabled.
    uint32_t accessFlags() const { return m_sheetFlags & 3; }
    GResourceMappingList* resourceMappings() const;
    GResourceMappingList* storedObject84() const;
    HWND changeSource() const { return m_changeSource; }
    // The flag, but 0 while two or more changes are nested.
    int fullPassPending() const { return m_depth >= 2 ? 0 : m_fullPassPending; }
    // 1 or 2 from the driver object, else 0.
    int mediaSupport(uint16_t code);

    GSettingsAccess documentSettings();
    // The accessor standing where the settings tree keeps the key
    // (SettingsTree::placeOf): the document settings for a key of the root
    // or one not placed, else descended into the key's group. A tree without
    // the group leaves the accessor short of it, where the key is absent.
    GSettingsAccess settingsOf(const int32_t& key);
    // The accessor over the job group's watermark choice, which gains the
    // group and any of its keys it lacks, with no watermark chosen.
    GSettingsAccess watermarkChoice();
    GSettingsAccess configurationAccess();
    GSettingsAccess uiState();
    GSettingsAccess deviceDefaultsAccess();
    // Loaded from printer data under "QuicksetPool" on first use when that is
    // an attribute composite (loaded 1); else an empty pool with key
    // 0x4000005c (loaded 0).
    GAttributeComposite* quickSetPool(int& loaded);
    RWWString helpFilePath();
    // The print modes' x resolution when it equals y, else 0x7FFF.
    uint16_t squareResolution();
    GAttributeComposite* watermarkList();
    GAttributeComposite* mediaNames();
    // The names of the optional output device's bins (key 314), which the
    // configuration copy fills; null when the settings lack the list.
    GAttributeComposite* outputDeviceBins();
    // Every form of the printer that has a media code, without the size and
    // tray tests, handed to the visitor in turn (GNTDriver::enumerateForms):
    // the number of visits.
    uint32_t enumerateForms(
        int (*visitor)(uint32_t count, uint16_t mediaCode, const char16_t* name, void* user), void* user);
    void insertUiItem(GAttribute* attribute);
    void removeUiItem(const int32_t& key);
    MPersistentObject* findUiItem(const int32_t& key);
    int addCustomSize(GCustomMediaSize* size, GAttributeComposite* list);
    int removeCustomSize(GCustomMediaSize* size, GAttributeComposite* list);
    uint16_t defaultPaperSize();
    // Whether the newest copy of the key saved in this change lives at the
    // given path.
    bool wasChangedInEdit(const int32_t& key, const std::vector<int32_t>& path) const;
    // The medium of a custom size, entered in the UI state under key
    // 0x40000017 in place of the previous one; null without the list, the
    // size or a medium.
    GMedia* makeCustomSize(int16_t code, uint16_t xResolution, uint16_t yResolution);
    GNTDriver& driverObject() const { return m_driver; }
    GAttributeComposite* settings() const { return m_settings; }

    // Records shared by the sheet's features: a number issued once, never 0,
    // unique in the process, so that a number from another sheet finds none.
    uint32_t issueRecord(std::unique_ptr<GSheetRecord> record);
    // The record, or null when it is gone or not this sheet's.
    GSheetRecord* record(uint32_t number) const;
    void dropRecord(uint32_t number);

    void setPageHook(PageHook hook) { m_pageHook = std::move(hook); }
    // The changed keys not yet seen by the rules, newest first.
    const std::deque<int32_t>& changedKeys() const { return m_changedKeys; }
    int changeDepth() const { return m_depth; }

private:
    using SavedList = std::vector<std::unique_ptr<GSavedAttribute>>;

    GNTDriver& m_driver;
    MPersistentObject* m_configuration;
    GAttributeComposite* m_settings;
    GAttributeComposite** m_settingsSlot;
    std::unique_ptr<GAttributeComposite> m_deviceDefaults;
    std::unique_ptr<GAttributeComposite> m_quickSetPool;
    std::vector<std::unique_ptr<GRule>> m_rules;
    SavedList m_saved;                   // newest first
    std::deque<int32_t> m_changedKeys;   // newest first
    std::deque<int32_t> m_round;         // the keys the rules see in the running round
    std::deque<SavedList> m_undoFrames;  // newest first
    int m_depth = 0;
    int m_pageInitialised = 0;
    int m_fullPassPending = 0;
    int m_running = 0;
    HWND m_changeSource = nullptr;
    uint32_t m_sheetFlags;
    // Trees replaced by a reset, which the host's sheet request may still
    // hold; freed with the model.
    std::vector<std::unique_ptr<GAttributeComposite>> m_retiredTrees;
    std::map<uint32_t, std::unique_ptr<GSheetRecord>> m_records;
    PageHook m_pageHook;
    UI_PLUGIN_CONTEXT* m_context = nullptr;
};
