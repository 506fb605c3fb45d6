/*
 * Looks up a row for the current media name and publishes it as two control states with their
 * messages. The quality choice itself is reached through the two callbacks, either of which may be
 * empty.
 */
#include "uiplugin/rules/GMediaQualityRule.h"

#include "engine/attributes/AttributeKeys.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/UiStateKeys.h"

GMediaQualityRule::GMediaQualityRule(GSheetModel* model, QualityOption quality)
    : GRule(model), m_quality(std::move(quality))
{ }

GMediaQualityRule::MediaRow GMediaQualityRule::rowFor(const RWCString& media) const
{
    const std::string& name = media.str();
    if (name == "Plain" || name == "PremIJBright") return {0, true, 0, 1};
    // The note depends on the print quality too: with quality 1 this media gives message 5305 and
    // state 2, otherwise no note. That is why apply() also watches the quality key.
    if (name == "PremIJTrans")
        return {static_cast<int16_t>(setting(eAttr_PclPrintQuality) == 1 ? 5305 : 0), true, 0, 1};
    if (name == "BrochGloss" || name == "BrochMatte") return {0, false, 5119, 1};
    return {0, false, 5119, 0};
}

void GMediaQualityRule::publish(const MediaRow& row)
{
    setMessage(eAttr_UiMediaQualityState, row.noteMessage);
    raiseState(eAttr_UiMediaQualityState, row.noteMessage != 0 ? 2 : 0);
    setMessage(eAttr_UiQualityModeState, row.lockMessage);
    raiseState(eAttr_UiQualityModeState, row.thirdChoiceEnabled ? 0 : 1);
}

void GMediaQualityRule::keepChoice()
{
    if (m_quality.choice) setChoice(m_quality.choice());
}

void GMediaQualityRule::setChoice(int16_t choice)
{
    if (m_quality.setChoice) m_quality.setChoice(choice);
}

void GMediaQualityRule::reset()
{
    // A reset shows the media's row but writes the present choice back instead of the row's
    // quality, so the user's choice survives.
    publish(rowFor(mediaName()));
    keepChoice();
}

void GMediaQualityRule::apply(const KeyList& changed, int)
{
    for (const int32_t key : changed) {
        if (key == eAttr_SeparateAlternatePages) {
            // Writing the same choice again also sets the resolution that belongs to it.
            keepChoice();
            continue;
        }
        if (key != eAttr_MediaTypeName && key != eAttr_AlternateMediaTypeName && key != eAttr_QuickSetName &&
            key != eAttr_PclPrintQuality)
            continue;
        clearState(eAttr_UiMediaQualityState);
        clearState(eAttr_UiQualityModeState);
        const MediaRow row = rowFor(mediaName());
        publish(row);
        // Only a new media type moves the choice, for example to 1 for "BrochGloss" and 0 for an
        // unlisted name. A quick set or quality change just refreshes the indicators and keeps its
        // own quality.
        if (key == eAttr_MediaTypeName || key == eAttr_AlternateMediaTypeName) setChoice(row.quality);
    }
}
