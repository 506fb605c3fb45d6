#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class GCustomOffsetFeature;

// The default or custom pair of offsets, in tenths shown as "123.4". Items:
// 0 the default radio, 1 the custom radio, 3 and 6 the edits of the two
// offsets, 4 and 7 their up-down buttons, 2, 5 and 8 further items of the
// group. The edits and their buttons are greyed while the default is
// chosen; everything is hidden while the device does not offer the offsets.
// It owns its feature.
class GCustomOffsetControl : public GDialogControl {
public:
    GCustomOffsetControl(std::unique_ptr<GCustomOffsetFeature> feature, const Item* items);
    ~GCustomOffsetControl() override;

    // An up-down button takes the edits and steps its offset (down for a
    // negative change); a radio or an edit (clicked, or the focus leaving)
    // takes the edits and shows them again; a vertical scroll drops the
    // edits' selection.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int all) override;
    void onCommand() override;
    void refreshState() override;

    // Digits with at most one point, standing last or second to last, give
    // the number in tenths. Anything else, or no digit at all, does not
    // parse. A whole part too long for 64 bits saturates far above any
    // range.
    static std::optional<int64_t> parse(const std::u16string& text);
    // "0.0" for 0 and below; otherwise at least three places of the whole
    // part with leading zeros as spaces, a point and the tenths: 25 gives
    // "  2.5", 5 "   .5", 1234 "123.4".
    static std::u16string format(int16_t tenths);

private:
    std::u16string editText(size_t index) const;
    void step(size_t button, int delta);

    std::unique_ptr<GCustomOffsetFeature> m_offsets;
    int16_t m_step1;
    int16_t m_step2;
};
