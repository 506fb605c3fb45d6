#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <cstdint>
#include <memory>

// The watermark editor's size in points: the edit (item 0) and its up-down
// control (1). A typed size outside the configured range is dropped; the
// arrows step by one point and stop at the range's ends. A configuration
// without a usable range allows 1 to 999 points.
class GWatermarkSizeControl : public GDialogControl {
public:
    GWatermarkSizeControl(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items);
    ~GWatermarkSizeControl() override;

    // The edit losing the focus and the arrows: 1; everything else 0.
    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int force) override;
    void onCommand() override { }
    void refreshState() override;
    int16_t minimum() const { return m_minimum; }
    int16_t maximum() const { return m_maximum; }

private:
    void writeSize();
    void commit();
    void step(int delta);

    std::unique_ptr<GWatermarkDefinitions> m_definitions;
    int16_t m_maximum;
    int16_t m_minimum;
};
