#pragma once
#include "driverui/PlugInContext.h"

#include <cstdint>
#include <memory>
#include <vector>

class GUIPlugIn;

// The UI plug-ins that the installed device model names (its plug-in list,
// key 63, in the model or in its printer's configuration), bound in the
// list's order. The settings tree of a context is never
// read for names: it can come from a caller's DEVMODE. Every operation but
// destroy and clear loads the list first when it is empty.
class GUIPlugInList {
public:
    GUIPlugInList();
    virtual ~GUIPlugInList();
    GUIPlugInList(const GUIPlugInList&) = delete;
    GUIPlugInList& operator=(const GUIPlugInList&) = delete;

    // Binds the plug-ins the context's device model names: their number.
    int load(UI_PLUGIN_CONTEXT* context);
    // Asks every plug-in for its page count, gives the context that many
    // zero-filled page records, each with its UI_PLUGIN_PAGE, and lets the
    // plug-ins fill them from index 0 on. A plug-in that fills more than it
    // counted gets UI_DESTROY at once (and not again) and the next one starts
    // at the same index. Answers the records filled; 0, with the context's
    // pages untouched, when no plug-in asked for a page.
    uint16_t buildPages(UI_PLUGIN_CONTEXT* context);
    // One page record, filled by the first plug-in with `pageIndex` as its
    // index word: 1 when the plug-in's fill answered pages, 0 when it
    // answered none or no plug-in is bound.
    uint16_t buildSinglePage(UI_PLUGIN_CONTEXT* context, uint16_t pageIndex);
    // The last non-zero answer over the plug-ins, or 0.
    uint16_t configToSettings(UI_PLUGIN_CONTEXT* context);
    uint16_t settingsToConfig(UI_PLUGIN_CONTEXT* context);
    // UI_DESTROY on every plug-in not yet destroyed, then frees the
    // context's page records and unloads the list. A null context: nothing.
    void destroy(UI_PLUGIN_CONTEXT* context);
    // Unloads every plug-in.
    void clear();

    int count() const { return static_cast<int>(m_plugIns.size()); }
    const std::vector<std::unique_ptr<GUIPlugIn>>& plugIns() const { return m_plugIns; }

    // Frees page records made by buildPages or buildSinglePage.
    static void freePages(UI_PLUGIN_CONTEXT* context);

private:
    void loadWhenEmpty(UI_PLUGIN_CONTEXT* context);
    static void allocatePages(UI_PLUGIN_CONTEXT* context, uint16_t count);

    std::vector<std::unique_ptr<GUIPlugIn>> m_plugIns;
    std::vector<bool> m_destroyed;  // per plug-in: UI_DESTROY already called
};
