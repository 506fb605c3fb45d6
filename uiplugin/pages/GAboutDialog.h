#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>
#include <deque>

// The About dialog: the product and version line from the resource
// library's strings, the printer's model texts (keys 515 to 517) and the
// components the configuration names (key 450), gathered afresh for every
// showing and handed over to the list once.
class GAboutDialog : public GFeature {
public:
    static constexpr uint16_t kTemplate = 11520;

    using GFeature::GFeature;

    // Gathers the component names, then shows the dialog modally over the
    // owner: its end code.
    INT_PTR run(HWND owner, uint16_t templateId);
    // Appends the text of each display string under key 450.
    void gatherComponents();
    // The names gathered and not yet shown.
    const std::deque<RWWString>& components() const { return m_components; }

    // "- Bld. " and the build string with its underscores as blanks; empty
    // for a build string that begins with "-".
    static RWWString buildPart(const RWWString& build);

    // The object is kept in DWLP_USER from WM_INITDIALOG; without one the
    // component list is disabled.
    static INT_PTR dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // The version line and the second text, from the resource strings.
    static void fillVersionLines(HWND window);

    std::deque<RWWString> m_components;
};
