/*
 * Routes a source choice to the settings of the current section and reads it back. The section
 * comes from the UI state and decides which keys value(), state() and setValue() work on. setValue
 * also records the raw choice, which value() consults first, because a media entry is stored as
 * source 19 and that number cannot tell which entry it was. Reading can write too: value() may
 * bring the back cover's source into line. listSources stands apart and walks the configuration's
 * devices and their trays.
 */
#include "uiplugin/features/GPaperSourceFeature.h"

#include "driverui/GDisplayStringLoader.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GDisplayString.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/foundation/GResourceMapping.h"
#include "engine/foundation/GResourceMappingList.h"
#include "engine/foundation/MIterator.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/pages/GTimedDialog.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <memory>

namespace {

constexpr uint16_t kSourceNoticeTemplate = 11535;
constexpr uint16_t kSourceNoticeSeconds = 10;

// Calls `visit` for each child of `parent` in order.
template <class Visit>
void forEachSourceChild(const MPersistentObject* parent, Visit visit)
{
    if (!parent) return;
    std::unique_ptr<MIterator> it(parent->newIterator());
    if (!it) return;
    while (++*it)
        visit(it->key());
}

bool isMediaEntry(int16_t code)
{
    // Both ends belong to the range, so 11101 and 11132 are media entries and 11133 is not.
    return code >= GPaperSourceFeature::kFirstMediaEntry && code <= GPaperSourceFeature::kLastMediaEntry;
}

// The keys whose change shows anew.
constexpr int32_t kPaperSourceKeys[] = {eAttr_PaperSource, eAttr_AlternatePaperSource, eAttr_SeparateAlternatePages,
    eAttr_InputDeviceName, eAttr_InputDeviceEntry, eAttr_BackCover, eAttr_UiPaperTab};

}  // namespace

GPaperSourceFeature::GPaperSourceFeature(GSheetModel* model) : GValueFeature(model, eAttr_PaperSource) { }

int16_t GPaperSourceFeature::section() { return uiStateValue(eAttr_UiPaperTab); }

int16_t GPaperSourceFeature::state()
{
    switch (section()) {
    case 0:
        return uiStateValue(eAttr_UiPaperSourceState);
    case 1:
        return uiStateValue(eAttr_UiAlternateSourceState);
    default:
        return uiStateValue(eAttr_BackCover) == 2 ? eState_Enabled : eState_Disabled;
    }
}

int16_t GPaperSourceFeature::value()
{
    // This test comes before the section is considered, so a recorded media entry is returned
    // whichever section is current, until another choice replaces it.
    const int16_t chosen = uiStateValue(eAttr_LastSourceChoice);
    if (isMediaEntry(chosen)) return chosen;
    switch (section()) {
    case 0:
        return uiStateValue(eAttr_PaperSource);
    case 1:
        return uiStateValue(eAttr_AlternatePaperSource);
    default:
        return backCoverSource();
    }
}

int16_t GPaperSourceFeature::backCoverSource()
{
    const int16_t first = uiStateValue(eAttr_PaperSource);
    const int16_t backCover = uiStateValue(eAttr_BackCoverSource);
    // With first paper 4, back cover source 7 and choice 1, the stored 7 is replaced by 4 and 4 is
    // returned; with choice 2 the 7 stays.
    if (backCover != first && uiStateValue(eAttr_BackCover) != 2) {
        model()->documentSettings().setValue(eAttr_BackCoverSource, first);
        return first;
    }
    return backCover;
}

int GPaperSourceFeature::setValue(int16_t v)
{
    GSettingsAccess settings = model()->documentSettings();
    const int16_t s = section();
    const bool separate = uiStateValue(eAttr_SeparateAlternatePages) != 0;
    if (isMediaEntry(v)) {
        RWWString text;
        // The entry's code doubles as the id of its display string. In the back cover section the
        // text goes unused and only the choice is recorded.
        GUIResources::loadString(static_cast<UINT>(v), text);
        if (s == 0) {
            settings.setValue(eAttr_FirstPaperChoice, v);
            settings.setString(eAttr_MediaTypeName, text);
            settings.setValue(eAttr_PaperSource, kMediaEntrySource);
            // While the later pages have no paper of their own, they must follow the first paper
            // in both name and source.
            if (!separate) {
                settings.setString(eAttr_AlternateMediaTypeName, text);
                settings.setValue(eAttr_AlternatePaperSource, kMediaEntrySource);
            }
        } else if (s == 1) {
            settings.setString(eAttr_AlternateMediaTypeName, text);
            settings.setValue(eAttr_AlternatePaperSource, kMediaEntrySource);
        }
    } else if (v >= 1 && v <= 27) {
        if (s == 0) {
            settings.setValue(eAttr_FirstPaperChoice, v);
            settings.setValue(eAttr_PaperSource, v);
            // Choosing 4 for the first paper sets 258 and 263 to 4 here; with separate paper on,
            // 263 keeps its value.
            if (!separate) settings.setValue(eAttr_AlternatePaperSource, v);
        } else if (s == 1) {
            settings.setValue(eAttr_AlternatePaperSource, v);
        } else {
            const int16_t backCover = uiStateValue(eAttr_BackCover);
            // The back cover's own source counts only while its choice is 2.
            settings.setValue(eAttr_BackCoverSource, backCover == 0 || backCover == 1 ? backCoverSource() : v);
        }
    }
    // The result reports this record's write, not the source writes above, whose results are
    // dropped.
    return settings.setValue(eAttr_LastSourceChoice, v);
}

int GPaperSourceFeature::changedInEdit()
{
    GSettingsAccess settings = model()->documentSettings();
    for (int32_t key : kPaperSourceKeys)
        if (settings.wasChanged(key)) return 1;
    return 0;
}

int GPaperSourceFeature::listSources(std::vector<int16_t>& codes, std::vector<RWWString>* names)
{
    const MPersistentObject* configuration = model()->configurationAccess().node();
    const MPersistentObject* devices = configuration ? configuration->findByKey(eAttr_PaperHandlingDevices) : nullptr;
    // Leaving before anything is appended lets the caller tell a missing composite from an empty
    // list.
    if (!devices) return 0;
    GResourceMappingList* mappings = model()->storedObject84();
    HMODULE library = GUIResources::resourceModule();
    forEachSourceChild(devices, [&](MPersistentObject* child) {
        const auto* device = dynamic_cast<const GPaperHandlingDevice*>(child);
        // The return ends only this child's visit, so the walk goes on with the next device.
        if (!device || !device->isInstalled() || device->kind() != GPaperHandlingDevice::eKind_Input) return;
        forEachSourceChild(device, [&](MPersistentObject* entry) {
            const auto* tray = dynamic_cast<const GTray*>(entry);
            if (!tray) return;
            // Codes are appended without clearing the list, so a caller that reuses a vector has
            // to empty it first.
            codes.push_back(tray->trayCode());
            if (!names) return;
            GDisplayStringLoader loader(library, &tray->displayString());
            RWWString text = loader.text();
            // The tray's own text comes first; the mapping for its code is tried only when that
            // text is empty, and without a mapping the text stays empty.
            if (text.length() == 0) {
                const GResourceMapping* mapping = mappings ? mappings->findByDeviceID(tray->trayCode()) : nullptr;
                if (mapping) {
                    const GDisplayString mapped(static_cast<uint16_t>(mapping->resourceID()), "", "");
                    text = loader.textOf(&mapped);
                }
            }
            // Even an empty text is added, because a name must have the same index as its code
            // when both lists start out empty.
            names->push_back(text);
        });
    });
    return 1;
}

void GPaperSourceFeature::showMediaNotice(HWND parent)
{
    GSettingsAccess settings = model()->documentSettings();
    int32_t show = 0;
    // Both an absent key and a value other than 1 suppress the notice.
    if (!settings.getValue(eAttr_ShowSourceNotice, show) || show != 1) return;
    // The dialog is owned here and lives until its modal run returns; its result is not used.
    auto notice = std::make_unique<GTimedDialog>(
        kSourceNoticeTemplate, model(), kSourceNoticeSeconds, eAttr_ShowSourceNotice, false, 0);
    (void)notice->runModal(parent, 0);
}

bool GPaperSourceFeature::acceptsMediaEntries() { return uiStateValue(eAttr_SourceListMediaEntries) == 1; }

int16_t GPaperSourceFeature::defaultCount()
{
    int32_t count = 1;
    // The default is set again after a failed read, so it does not depend on what that read left
    // in the variable.
    if (!model()->documentSettings().getValue(eAttr_PaperSourceDefaultCount, count)) count = 1;
    return static_cast<int16_t>(count);
}
