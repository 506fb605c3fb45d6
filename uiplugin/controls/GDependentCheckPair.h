#pragma once
#include "uiplugin/controls/GDialogControl.h"

#include <cstdint>
#include <memory>

class GValueFeature;

// A main check box and a second box for a dependent setting that the
// printer may not support, and that may be usable only while the main
// setting is on. Items: 0 the main box, 1 the dependent box.
class GDependentCheckPair : public GDialogControl {
public:
    // The dependent setting a feature offers; without it the dependent box
    // is hidden.
    class Dependent {
    public:
        virtual ~Dependent() = default;
        virtual int16_t dependentValue() = 0;
        virtual int setDependentValue(int16_t value) = 0;
        // 1 when the printer supports the dependent setting.
        virtual int16_t supported() = 0;
        // 1 when the dependent setting follows the main one.
        virtual int16_t follows() = 0;
        // From 32 on the dependent box is usable whatever the main setting.
        virtual int16_t count() = 0;
        // Set: the dependent box shows checked only while the main one is.
        virtual int16_t extra() = 0;
    };

    GDependentCheckPair(std::unique_ptr<GValueFeature> feature, const Item* items);
    ~GDependentCheckPair() override;

    int handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void display(int all) override;
    void onCommand() override { }
    void refreshState() override;

private:
    bool checked(size_t index) const;
    void check(size_t index, bool on);

    std::unique_ptr<GValueFeature> m_feature;
    Dependent* m_dependent;
};
