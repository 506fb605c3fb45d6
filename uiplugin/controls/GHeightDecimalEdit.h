#pragma once
#include "uiplugin/controls/GDecimalEdit.h"

// The height of the custom size being edited, as GDecimalEdit shows the
// width.
class GHeightDecimalEdit : public GDecimalEdit {
public:
    using GDecimalEdit::GDecimalEdit;

protected:
    uint32_t dimension() override;
    void setDimension(uint32_t value) override;
    uint32_t minimum() override;
    uint32_t maximum() override;
};
