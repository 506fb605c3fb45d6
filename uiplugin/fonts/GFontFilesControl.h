#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GFontFileSet;

// The three result lists of a font installation in three list boxes: the
// files that could not be read, the fonts refused and the fonts without a
// screen font, each newest first; an empty list's box is disabled.
class GFontFilesControl : public GDialogControl {
public:
    GFontFilesControl(std::unique_ptr<GFontFileSet> files, const Item* items);
    ~GFontFilesControl() override;

    void onAttach() override;
    void display(int) override { }
    void onCommand() override { }
    void refreshState() override { }

    GFontFileSet& files() { return *m_files; }
    void setValue(int32_t value) { m_value = value; }
    int32_t value() const { return m_value; }

private:
    std::unique_ptr<GFontFileSet> m_files;
    int32_t m_value = 0;
};
