#pragma once
#include "toolbox/app/CToolboxDialog.h"

#include <cstdint>

// Four level gauges drawn from one picture strip of the dialog's module:
// gauge n shows the 47 by 144 pixel cell whose left edge lies at 48 times
// its position.
class CGaugeDialog : public CToolboxDialog {
public:
    static constexpr int kTemplate = 202;
    static constexpr int kGaugeStrip = 1686;
    static constexpr int kFirstGauge = 1682;  // 1682 to 1685: gauges 1 to 4
    static constexpr int kCellWidth = 47;
    static constexpr int kCellHeight = 144;
    static constexpr int kCellStep = 48;

    explicit CGaugeDialog(HWND parent = nullptr, HMODULE module = nullptr);

    // Gauge 1 to 4; other gauge numbers are ignored.
    void SetGauge(int gauge, uint32_t position);
    // The position of gauge 1 to 4; 0 for another number.
    uint32_t Gauge(int gauge) const;

    // Gauges draw their cell; any other control draws the module's bitmap of
    // its own id, with the light gray key colour left out.
    void OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) override;

private:
    uint32_t m_positions[4] = {};
};
