#pragma once
#include "platform/rw/RWCString.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <cstdint>
#include <deque>

class GSheetModel;

// A setting rule: after each edit it looks at the keys that changed and
// brings dependent settings and the UI-state keys of controls into line.
class GRule {
public:
    using KeyList = std::deque<int32_t>;

    explicit GRule(GSheetModel* model) : m_model(model) { }
    virtual ~GRule() = default;

    // Called once at the start of each rules pass, before any apply.
    virtual void reset() { }
    // The rule's reaction to the changed keys; with force set it acts
    // whatever changed.
    virtual void apply(const KeyList& changed, int force) = 0;
    virtual int query(int32_t) { return 0; }
    // In the UI state: the key is raised to `minimum` when it holds less, and
    // made with that value when it is missing.
    virtual void raiseState(const int32_t& key, int16_t minimum);
    // In the UI state: the key becomes 0, made when missing.
    virtual void clearState(const int32_t& key);

    // A message box owned by the window that began the change.
    int showMessage(LPCWSTR text, LPCWSTR caption, UINT style) const;

    static bool contains(const KeyList& keys, int32_t key)
    {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

protected:
    GSheetModel* model() const { return m_model; }
    // The document setting, or `fallback` when the settings lack it.
    int32_t setting(int32_t key, int32_t fallback = 0) const;
    // A write the settings skip when they lack the key.
    void setSetting(int32_t key, int16_t value) const;
    // The media type name (key 261); empty when missing.
    RWCString mediaName() const;
    // Whether the current edit wrote the document setting.
    bool changedInEdit(int32_t key) const;
    // The message key of a state key, one above it, := the string id.
    void setMessage(int32_t stateKey, int16_t id) const;
    // The warning box: the resource string as text under caption 5100, with
    // the information icon and the buttons given (MB_OK or MB_OKCANCEL).
    int warn(UINT textId, UINT buttons) const;

private:
    GSheetModel* m_model;
};
