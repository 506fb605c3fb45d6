#pragma once
#include "uiplugin/controls/GDialogControl.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include <cstdint>
#include <memory>

// The watermark editor's angle: the diagonal (item 0), horizontal (1) and
// custom (2) radio buttons, the angle edit (3) and its up-down control (4).
// The diagonal follows the paper's corners; a custom angle lies in 0..360.
class GWatermarkAngleControl : public GDialogControl {
public:
    GWatermarkAngleControl(std::unique_ptr<GWatermarkDefinitions> definitions, const Item* items);
    ~GWatermarkAngleControl() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void onAttach() override;
    void display(int force) override;
    // Stores the mode and angle the radio buttons and the edit show.
    void onCommand() override;
    void refreshState() override;

    // The angle in whole degrees of the diagonal of a paper of that width and
    // height (any unit); 0 without a width.
    static int16_t diagonalAngleOf(int32_t width, int32_t height);

private:
    int16_t diagonalAngle();
    void enableCustom(int flag);

    std::unique_ptr<GWatermarkDefinitions> m_definitions;
    std::unique_ptr<GPreviewModel> m_preview;
    int16_t m_maximum = 360;
    int16_t m_minimum = 0;
};
