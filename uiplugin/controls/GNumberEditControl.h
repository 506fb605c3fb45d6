#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class GValueFeature;

// A whole number in an edit (item 0) with an up-down button (item 1),
// allowed by a description of 16-bit words: word 0 the mode; mode 0 the
// minimum, maximum and step after it; mode 1 a count and that many allowed
// values (at most 20 taken). Any other mode, and a description too short
// for its mode or a list without values, allows 16 to 384 in steps of 1.
// It owns its feature.
class GNumberEditControl : public GDialogControl {
public:
    GNumberEditControl(std::unique_ptr<GValueFeature> feature, const Item* items, std::span<const int16_t> description);
    ~GNumberEditControl() override;

    // The up-down button steps; the edit losing the focus takes the number
    // and shows it again; a vertical scroll drops the edit's selection.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Gives the up-down button the limits and the edit room for 7
    // characters.
    void onAttach() override;
    void display(int all) override;
    // Reads the edit and stores the nearest allowed number not above it;
    // an empty edit changes nothing.
    void onCommand() override;
    void refreshState() override;

    int16_t minimum() const { return m_minimum; }
    int16_t maximum() const { return m_maximum; }
    int16_t step() const { return m_step; }

private:
    // The allowed number for a typed one: clamped, then the largest allowed
    // value not above it (mode 1) or the step below it, never under the
    // minimum.
    int16_t allowed(int64_t typed) const;
    // From the stored number one step up (direction > 0) or down.
    int16_t stepped(int16_t current, int direction) const;

    std::unique_ptr<GValueFeature> m_number;
    int16_t m_mode = 2;
    int16_t m_minimum = 16;
    int16_t m_maximum = 384;
    int16_t m_step = 1;
    std::vector<int16_t> m_values;
};
