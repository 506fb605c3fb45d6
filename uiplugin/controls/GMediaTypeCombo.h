#pragma once
#include "uiplugin/controls/GComboControl.h"

#include <memory>

class GMediaTypeFeature;

// The media type list of the paper page (item 0): the named media but
// 11126, then at most five of the printer's media names. With assignments
// in the form-to-tray database only what the current form is assigned to
// is offered, and "Plain" always. Owns its feature.
class GMediaTypeCombo : public GComboControl {
public:
    static constexpr int kMostCustomNames = 5;

    GMediaTypeCombo(std::unique_ptr<GMediaTypeFeature> feature, const Item* items);
    ~GMediaTypeCombo() override;

    // Refills and selects the entry whose text is the current name; none
    // when no entry has it.
    void display(int all) override;
    void onCommand() override;
    void fill() override;

private:
    std::unique_ptr<GMediaTypeFeature> m_media;
};
