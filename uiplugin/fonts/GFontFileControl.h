#pragma once
#include "platform/rw/RWWString.h"
#include "uiplugin/controls/GDialogControl.h"

#include <memory>

class GFontFileSet;
class GModalSubDialog;

// The font installer's page part: the description name edit (item 0), the
// chosen folder (item 1), the browse button (item 2) and the install button
// (item 3). It owns the font file set as its feature, the result dialog
// shown when something could not be installed, and the folder and file
// pattern of the last browse.
class GFontFileControl : public GDialogControl {
public:
    GFontFileControl(std::unique_ptr<GFontFileSet> files, std::unique_ptr<GModalSubDialog> results, const Item* items);
    ~GFontFileControl() override;

    // With no DIMM storage free the name edit and the install button are
    // disabled; otherwise the name becomes the storage's (string 13194 plus
    // its index). The edit shows the name.
    void onAttach() override;
    // Install answers 0 and browse 1; other messages 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { }

    // Asks for font files: the chosen names become the selection and their
    // folder the folder. Chosen with the first filter, a cartridge or
    // description file starts the install at once. The dialog's answer.
    virtual BOOL browse();

    const RWWString& folder() const { return m_folder; }
    const RWWString& pattern() const { return m_pattern; }
    GFontFileSet& files() const { return *m_files; }

private:
    void install();

    std::unique_ptr<GFontFileSet> m_files;
    std::unique_ptr<GModalSubDialog> m_results;
    RWWString m_folder;
    RWWString m_pattern;
};
