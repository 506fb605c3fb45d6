#pragma once
#include "uiplugin/rules/GRule.h"

#include <cstdint>
#include <functional>

// The media type against the print quality: publishes the transparency
// note and whether the third quality choice is locked, and moves the quality
// choice to the media's own.
class GMediaQualityRule : public GRule {
public:
    // The print quality mode option: its choice (0 to 2) and the write of a
    // choice, which also sets the resolution that goes with it.
    struct QualityOption {
        std::function<int16_t()> choice;
        std::function<void(int16_t)> setChoice;
    };

    // Without an option the quality choice is left as it is.
    GMediaQualityRule(GSheetModel* model, QualityOption quality);

    void reset() override;
    // Force is ignored: only the keys of the round count, in their order.
    void apply(const KeyList& changed, int force) override;

private:
    struct MediaRow {
        int16_t noteMessage;
        bool thirdChoiceEnabled;
        int16_t lockMessage;
        int16_t quality;
    };

    MediaRow rowFor(const RWCString& media) const;
    void publish(const MediaRow& row);
    void keepChoice();
    void setChoice(int16_t choice);

    QualityOption m_quality;
};
