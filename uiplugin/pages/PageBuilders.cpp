/*
 * Assembles the property pages and the sub-dialogs they open: which control sits on which dialog
 * item, which feature it edits through and which help topic it has. Each builder makes a page,
 * which also fills the host's record, adds the controls and returns the page to the caller, who
 * must keep it as long as the host can send it messages. A sub-dialog is built together with its
 * page and handed to the control that opens it. Controls get no reference to one another; they
 * meet in the one sheet model.
 */
#include "uiplugin/pages/PageBuilders.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/foundation/MPersistentObject.h"
#include "engine/foundation/ClassIDs.h"
#include "uiplugin/controls/GAboutButton.h"
#include "uiplugin/controls/GCheckBoxControl.h"
#include "uiplugin/controls/GChoiceComboControl.h"
#include "uiplugin/features/GChoiceListFeature.h"
#include "uiplugin/controls/GColorModeCheckBox.h"
#include "uiplugin/controls/GColorSmartControl.h"
#include "uiplugin/features/GColorSmartFeature.h"
#include "uiplugin/features/GColorSmartSettingFeature.h"
#include "uiplugin/controls/GHiddenItemsControl.h"
#include "uiplugin/controls/GStaticLabel.h"
#include "uiplugin/controls/GPaperSizeCombo.h"
#include "uiplugin/features/GPaperSizeFeature.h"
#include "uiplugin/controls/GScrollEditControl.h"
#include "uiplugin/features/GScaleFeature.h"
#include "uiplugin/controls/GFitToSizeControl.h"
#include "uiplugin/features/GFitToSizeFeature.h"
#include "uiplugin/controls/GCustomSizeNameControl.h"
#include "uiplugin/controls/GUnitsButton.h"
#include "uiplugin/pages/GAboutDialog.h"
#include "uiplugin/features/GConflictFeature.h"
#include "uiplugin/controls/GConflictIndicator.h"
#include "uiplugin/controls/GCopiesControl.h"
#include "uiplugin/features/GCopiesFeature.h"
#include "uiplugin/controls/GCustomSizeButton.h"
#include "uiplugin/controls/GDecimalEdit.h"
#include "uiplugin/pictures/GDevicePicture.h"
#include "uiplugin/controls/GDifferentPaperControl.h"
#include "uiplugin/features/GDifferentPaperFeature.h"
#include "uiplugin/controls/GDuplexBookletControl.h"
#include "uiplugin/features/GDuplexBookletFeature.h"
#include "uiplugin/controls/GHeightDecimalEdit.h"
#include "uiplugin/controls/GInfoButton.h"
#include "uiplugin/controls/GKey277CheckBox.h"
#include "uiplugin/features/GKey277Feature.h"
#include "uiplugin/features/GKey293Feature.h"
#include "uiplugin/controls/GKey307Combo.h"
#include "uiplugin/features/GKey307Feature.h"
#include "uiplugin/controls/GMarginAdjustedMediaControl.h"
#include "uiplugin/features/GMarginAdjustedMediaFeature.h"
#include "uiplugin/features/GMeasurementUnits.h"
#include "uiplugin/controls/GMediaPoolSelectControl.h"
#include "uiplugin/features/GMediaPoolSelectFeature.h"
#include "uiplugin/controls/GMediaTypeCombo.h"
#include "uiplugin/features/GMediaTypeFeature.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/controls/GOption710Control.h"
#include "uiplugin/features/GOption710Feature.h"
#include "uiplugin/controls/GOptionCheckBox.h"
#include "uiplugin/controls/GOrientationControl.h"
#include "uiplugin/features/GOrientationFeature.h"
#include "uiplugin/controls/GPagesPerSheetControl.h"
#include "uiplugin/pictures/GPictureControl.h"
#include "uiplugin/features/GPagesPerSheetFeature.h"
#include "uiplugin/features/GPaperSectionFeature.h"
#include "uiplugin/controls/GPaperSourceCombo.h"
#include "uiplugin/features/GPaperSourceFeature.h"
#include "uiplugin/pages/GPluginPage.h"
#include "uiplugin/quicksets/GQuickSetCombo.h"
#include "uiplugin/quicksets/GQuickSetPool.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"
#include "uiplugin/watermarks/GWatermarkEditButton.h"
#include "uiplugin/controls/GOptionalCheckBox.h"
#include "uiplugin/preview/GPreviewDrawing.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/watermarks/GWatermarkAngleControl.h"
#include "uiplugin/watermarks/GWatermarkFontControl.h"
#include "uiplugin/watermarks/GWatermarkList.h"
#include "uiplugin/watermarks/GWatermarkOptionFeature.h"
#include "uiplugin/watermarks/GWatermarkSelection.h"
#include "uiplugin/watermarks/GWatermarkSizeControl.h"
#include "uiplugin/watermarks/GWatermarkTextEdit.h"
#include "uiplugin/features/GQualityModeFeature.h"
#include "uiplugin/controls/GQualityModeRadios.h"
#include "uiplugin/controls/GRenderModeControl.h"
#include "uiplugin/features/GRenderModeFeature.h"
#include "uiplugin/features/GRenderOptionFeature.h"
#include "uiplugin/pictures/GStaticPicture.h"
#include "uiplugin/controls/GSubDialogButton.h"
#include "uiplugin/controls/GTabStripControl.h"
#include "uiplugin/controls/GTwoValueButtonControl.h"
#include "uiplugin/sheet/GUIResources.h"

namespace {

using Item = GDialogControl::Item;

// Goes into the help column of items without a topic. The tables have the shape of a WinHelp id
// list, pairs of item and topic closed by {0, 0}, where a topic of -1 asks for no help.
constexpr uint32_t kNoHelp = static_cast<uint32_t>(-1);

std::unique_ptr<GPluginPage> makePage(
    PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp, uint16_t templateId, uint16_t helpId)
{
    // Constructing the page already writes to the entry, so a call here changes the host's record
    // before any control is added.
    return std::make_unique<GPluginPage>(entry, GUIResources::resourceModule(), templateId, model, hasHelp, helpId);
}

// The conflict indicator of the UI state pair (key, key + 1) on one item.
std::unique_ptr<GDialogControl> indicator(GSheetModel* model, int32_t stateKey, uint32_t item, int style = 0)
{
    // For 0x40000046 the feature covers the keys 0x40000046 and 0x40000047, so a caller passes the
    // first of the pair.
    const Item items[] = {{item, kNoHelp}, {0, 0}};
    return std::make_unique<GConflictIndicator>(std::make_unique<GConflictFeature>(model, stateKey), items, style);
}

// The about button on item 11525.
std::unique_ptr<GDialogControl> aboutButton(GSheetModel* model)
{
    static const Item items[] = {{11525, kNoHelp}, {0, 0}};
    return std::make_unique<GAboutButton>(model, items);
}

std::unique_ptr<GDialogControl> quickSets(GSheetModel* model)
{
    static const Item items[] = {{1011, 902}, {1012, 903}, {0, 0}};
    // Every call makes a new pool over the same model, so each page that shows quick sets has a
    // pool object of its own.
    return std::make_unique<GQuickSetCombo>(std::make_unique<GQuickSetPool>(model), items);
}

// The preview of the page as the settings lay it out, on item 1070.
std::unique_ptr<GDialogControl> preview(GSheetModel* model)
{
    static const Item items[] = {{1070, 901}, {0, 0}};
    // Used by pages and by the watermark editor alike: a control attaches to the window of its own
    // page, so each template that shows a preview needs its own item 1070.
    return std::make_unique<GPreviewDrawing>(std::make_unique<GPreviewModel>(model), items);
}

// The controls that close every document page: the about button, the
// preview, the quick sets and the read-only indicator.
void addCommonControls(GPage& page, GSheetModel* model)
{
    // Callers add these last, and GPage attaches, refreshes and dispatches in the order added, so
    // the preview refreshes after the page's own controls.
    page.addControl(aboutButton(model));
    page.addControl(preview(model));
    page.addControl(quickSets(model));
    page.addControl(indicator(model, 0x40000049, 1013, 1));
}

std::unique_ptr<GModalSubDialog> subDialog9000(GSheetModel* model, bool hasHelp)
{
    // Takes the page's own model, so what these controls change is an edit of the same sheet. Help
    // topic 332 belongs to the dialog, those in the tables to its items.
    auto dialog = std::make_unique<GModalSubDialog>(9000, model, hasHelp, 332);
    static const Item render[] = {{9020, kNoHelp}, {9021, 335}, {9022, 336}, {9023, 337}, {9024, 338}, {0, 0}};
    dialog->addControl(std::make_unique<GRenderModeControl>(std::make_unique<GRenderModeFeature>(model), render));
    static const Item textAsGraphics[] = {{6044, 346}, {0, 0}};
    dialog->addControl(
        std::make_unique<GCheckBoxControl>(std::make_unique<GRenderOptionFeature>(model), textAsGraphics));
    static const Item key277[] = {{9015, 331}, {0, 0}};
    dialog->addControl(std::make_unique<GKey277CheckBox>(std::make_unique<GKey277Feature>(model), key277));
    static const Item key293[] = {{3021, 313}, {0, 0}};
    dialog->addControl(std::make_unique<GOptionCheckBox>(std::make_unique<GKey293Feature>(model), key293));
    dialog->addControl(indicator(model, 0x4000004C, 3023));
    return dialog;
}

std::unique_ptr<GModalSubDialog> subDialog8000(GSheetModel* model, bool hasHelp)
{
    auto dialog = std::make_unique<GModalSubDialog>(8000, model, hasHelp, 219);
    // Row 8 is the third button that GModalSubDialog::handleDialogMessage knows. The row makes the
    // button this control's: a press is dispatched here first, and then the dialog ends with code
    // 8.
    static const Item name[] = {{2050, 218}, {2051, 217}, {8, kNoHelp}, {0, 0}};
    dialog->addControl(std::make_unique<GCustomSizeNameControl>(std::make_unique<GMeasurementUnits>(model), name));
    // Height and width follow one pattern, two items that share a help topic and two without one;
    // height uses 11421, 11422, 11431 and 11433, width 11411, 11412, 11430 and 11432.
    static const Item height[] = {{11421, 211}, {11422, 211}, {11431, kNoHelp}, {11433, kNoHelp}, {0, 0}};
    dialog->addControl(std::make_unique<GHeightDecimalEdit>(model, height));
    static const Item width[] = {{11411, 212}, {11412, 212}, {11430, kNoHelp}, {11432, kNoHelp}, {0, 0}};
    dialog->addControl(std::make_unique<GDecimalEdit>(model, width));
    static const Item units[] = {{2052, 213}, {0, 0}};
    // A second GMeasurementUnits beside the one of the name control, over the same model. When the
    // button handles a press, endEdit refreshes all controls of the dialog, the height and width
    // edits included.
    dialog->addControl(std::make_unique<GUnitsButton>(std::make_unique<GMeasurementUnits>(model), units));
    return dialog;
}

// The watermark editor: each control over its own view of the shared
// definitions, the conflict indicator and the preview.
std::unique_ptr<GModalSubDialog> subDialog5000(GSheetModel* model, bool hasHelp)
{
    // The font, text, size and angle controls get separate GWatermarkDefinitions objects. After a
    // handled edit in one of them, endEdit refreshes every control of the dialog, which gives the
    // other three and the preview the chance to show the new state.
    auto dialog = std::make_unique<GModalSubDialog>(5000, model, hasHelp, 522);
    static const Item font[] = {{5012, 515}, {5014, 516}, {5019, 517}, {5027, 523}, {0, 0}};
    dialog->addControl(std::make_unique<GWatermarkFontControl>(std::make_unique<GWatermarkDefinitions>(model), font));
    static const Item text[] = {{5002, 510}, {5003, 511}, {5004, 512}, {5006, 521}, {0, 0}};
    dialog->addControl(std::make_unique<GWatermarkTextEdit>(std::make_unique<GWatermarkDefinitions>(model), text));
    static const Item size[] = {{5016, 518}, {5017, 518}, {0, 0}};
    dialog->addControl(std::make_unique<GWatermarkSizeControl>(std::make_unique<GWatermarkDefinitions>(model), size));
    static const Item angle[] = {{5008, 513}, {5009, 514}, {5021, 519}, {5022, 520}, {5028, 524}, {0, 0}};
    dialog->addControl(std::make_unique<GWatermarkAngleControl>(std::make_unique<GWatermarkDefinitions>(model), angle));
    dialog->addControl(indicator(model, 0x4000005E, 5020));
    dialog->addControl(preview(model));
    return dialog;
}

}  // namespace

std::unique_ptr<GPluginPage> BuildPage2000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp)
{
    // Topic 200 is the page's own, the one showPageHelp opens; the tables give the topics of
    // single items.
    auto page = makePage(entry, model, hasHelp, 2000, 200);
    static const Item sections[] = {{2010, 216}, {2011, kNoHelp}, {0, 0}};
    page->addControl(std::make_unique<GTabStripControl>(std::make_unique<GPaperSectionFeature>(model), sections));
    static const Item different[] = {{2022, 214}, {2023, 214}, {0, 0}};
    page->addControl(
        std::make_unique<GDifferentPaperControl>(std::make_unique<GDifferentPaperFeature>(model), different));
    static const Item size[] = {{2015, 202}, {2014, 215}, {0, 0}};
    page->addControl(std::make_unique<GPaperSizeCombo>(
        std::make_unique<GPaperSizeFeature>(model), std::make_unique<GMeasurementUnits>(model), size));
    // The indicators stand between the controls, but know them only by state key and item number;
    // nothing in the call ties an indicator to the control added before it.
    page->addControl(indicator(model, 0x40000046, 2024));
    static const Item media[] = {{2018, 203}, {0, 0}};
    page->addControl(std::make_unique<GMediaTypeCombo>(std::make_unique<GMediaTypeFeature>(model), media));
    page->addControl(indicator(model, 0x40000094, 13705));
    static const Item source[] = {{2020, 205}, {0, 0}};
    page->addControl(std::make_unique<GPaperSourceCombo>(std::make_unique<GPaperSourceFeature>(model), source));
    static const Item pool[] = {{2060, 220}, {0, 0}};
    page->addControl(std::make_unique<GMediaPoolSelectControl>(std::make_unique<GMediaPoolSelectFeature>(model), pool));
    static const Item margin[] = {{2061, 221}, {0, 0}};
    page->addControl(
        std::make_unique<GMarginAdjustedMediaControl>(std::make_unique<GMarginAdjustedMediaFeature>(model), margin));
    page->addControl(indicator(model, 0x4000008B, 2063));
    page->addControl(indicator(model, 0x4000008E, 2064));
    page->addControl(indicator(model, 0x40000082, 2062));
    page->addControl(indicator(model, 0x40000088, 2025));
    static const Item quality[] = {{3031, 310}, {3036, 311}, {3032, 315}, {0, 0}};
    page->addControl(std::make_unique<GQualityModeRadios>(std::make_unique<GQualityModeFeature>(model), quality));
    static const Item options[] = {{3034, 321}, {0, 0}};
    // The button has a GQualityModeFeature of its own, apart from the one behind the radios; both
    // are built over the one model. Ownership of sub-dialog 9000 passes to the button here.
    page->addControl(std::make_unique<GSubDialogButton>(
        std::make_unique<GQualityModeFeature>(model), subDialog9000(model, hasHelp), options));
    static const Item custom[] = {{2016, 206}, {0, 0}};
    // Sub-dialog 8000 changes hands the same way; it is built with the page, not when the button
    // is pressed.
    page->addControl(std::make_unique<GCustomSizeButton>(
        std::make_unique<GMeasurementUnits>(model), subDialog8000(model, hasHelp), custom));
    addCommonControls(*page, model);
    return page;
}

std::unique_ptr<GPluginPage> BuildPage3000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp)
{
    auto page = makePage(entry, model, hasHelp, 3000, 300);
    static const Item duplex[] = {{3011, 302}, {3012, 303}, {0, 0}};
    page->addControl(std::make_unique<GDuplexBookletControl>(std::make_unique<GDuplexBookletFeature>(model), duplex));
    // 3015 to 3017 share topic 323, so help for any of them opens the same text; 3040 has none.
    static const Item perSheet[] = {
        {3015, 323}, {3016, 323}, {3017, 323}, {3019, 324}, {3040, kNoHelp}, {3041, 325}, {0, 0}};
    page->addControl(std::make_unique<GPagesPerSheetControl>(std::make_unique<GPagesPerSheetFeature>(model), perSheet));
    page->addControl(indicator(model, 0x40000028, 3018));
    addCommonControls(*page, model);
    return page;
}

std::unique_ptr<GPluginPage> BuildPage6000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp)
{
    auto page = makePage(entry, model, hasHelp, 6000, 500);
    static const Item picture[] = {{6019, kNoHelp}, {0, 0}};
    // The picture is given the base GFeature, not one made for a particular setting.
    page->addControl(std::make_unique<GStaticPicture>(std::make_unique<GFeature>(model), picture));
    static const Item scale[] = {{6021, 505}, {6022, 505}, {6023, 506}, {0, 0}};
    page->addControl(std::make_unique<GScrollEditControl>(std::make_unique<GScaleFeature>(model), scale));
    page->addControl(indicator(model, 0x4000002B, 6025));
    static const Item fit[] = {{6024, 507}, {6033, 508}, {6034, 509}, {0, 0}};
    // Takes two objects, the fit feature and the units, like the paper size combo on page 2000;
    // both stand on the same model.
    page->addControl(std::make_unique<GFitToSizeControl>(
        std::make_unique<GFitToSizeFeature>(model), std::make_unique<GMeasurementUnits>(model), fit));
    page->addControl(indicator(model, 0x40000031, 6026));
    static const Item firstPage[] = {{6012, 503}, {0, 0}};
    page->addControl(std::make_unique<GOptionalCheckBox>(std::make_unique<GWatermarkOptionFeature>(model), firstPage));
    static const Item watermarks[] = {{6011, 501}, {0, 0}};
    page->addControl(std::make_unique<GWatermarkList>(std::make_unique<GWatermarkSelection>(model), watermarks));
    // The same state pair as the indicator on item 1013 that addCommonControls adds, so the page
    // shows this conflict in two places, here with style 0 and there with style 1.
    page->addControl(indicator(model, 0x40000049, 6014));
    static const Item edit[] = {{6013, 502}, {0, 0}};
    // The editor is complete, with its own preview, before the button receives it; the button's
    // GWatermarkDefinitions is separate from those of the editor's controls.
    page->addControl(std::make_unique<GWatermarkEditButton>(
        std::make_unique<GWatermarkDefinitions>(model), subDialog5000(model, hasHelp), edit));
    addCommonControls(*page, model);
    return page;
}

std::unique_ptr<GPluginPage> BuildPage13000(
    PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp, const MPersistentObject* generator)
{
    // Comes before the page's controls because it is moved into the GColorSmartControl below. Its
    // own controls have to be added until then: after the move the pointer is null.
    auto dialog = std::make_unique<GModalSubDialog>(13501, model, hasHelp, 807);
    // Runs parallel to lists: kind 1 takes the combo on item 13511 and
    // eAttr_ColorSmartGraphicsChoices. A new kind needs an entry in both arrays and a higher loop
    // bound. kinds[kind] is a table of two rows with its own closing row, so each combo sees a
    // single item.
    static const Item kinds[][2] = {{{13506, 804}, {0, 0}}, {{13511, 804}, {0, 0}}, {{13516, 804}, {0, 0}}};
    const int32_t lists[] = {
        eAttr_ColorSmartTextChoices, eAttr_ColorSmartGraphicsChoices, eAttr_ColorSmartPhotoChoices};
    for (int kind = 0; kind < 3; ++kind)
        dialog->addControl(std::make_unique<GChoiceComboControl>(
            std::make_unique<GColorSmartSettingFeature>(model, lists[kind], kind), kinds[kind]));
    static const Item label[] = {{13523, kNoHelp}, {0, 0}};
    dialog->addControl(std::make_unique<GStaticLabel>(std::make_unique<GColorSmartFeature>(model), label));

    auto page = makePage(entry, model, hasHelp, 13000, 900);
    static const Item colorSmart[] = {{13002, 1205}, {13003, 1206}, {13001, kNoHelp}, {13004, kNoHelp}, {0, 0}};
    page->addControl(std::make_unique<GColorSmartControl>(
        std::make_unique<GColorSmartFeature>(model), std::move(dialog), colorSmart));
    static const Item colorMode[] = {{13116, 806}, {0, 0}};
    page->addControl(
        std::make_unique<GColorModeCheckBox>(std::make_unique<GValueFeature>(model, eAttr_ColorMode), colorMode));
    // The PostScript rows are only a PostScript printer's.
    if (generator && generator->isKindOf(ClassID::GPostScript)) {
        static const Item setup2[] = {{13526, kNoHelp}, {0, 0}};
        page->addControl(std::make_unique<GTwoValueButtonControl>(
            std::make_unique<GValueFeature>(model, eAttr_PostScriptSetup2), setup2, 1, 0));
        static const Item setup1[] = {{13525, kNoHelp}, {0, 0}};
        // Two keys go in, the setting and the attribute named for its choices; the two-value
        // button above gets by with the setting's key.
        page->addControl(std::make_unique<GChoiceComboControl>(
            std::make_unique<GChoiceListFeature>(model, eAttr_PostScriptSetup1, eAttr_PostScriptSetup1Choices),
            setup1));
    } else {
        // Also the way for a null generator, which counts as not PostScript. Besides 13525 and
        // 13526, the items the other branch gives controls to, the table names 13527, 13528 and
        // 13530, for which that branch adds nothing.
        static const Item hidden[] = {
            {13526, kNoHelp}, {13528, kNoHelp}, {13530, kNoHelp}, {13525, kNoHelp}, {13527, kNoHelp}, {0, 0}};
        page->addControl(std::make_unique<GHiddenItemsControl>(std::make_unique<GFeature>(model), hidden));
    }
    // Not addCommonControls: this page leaves out the indicator of 0x40000049 on item 1013 and
    // takes the other three one by one, in the same order.
    page->addControl(aboutButton(model));
    page->addControl(preview(model));
    page->addControl(quickSets(model));
    return page;
}

std::unique_ptr<GPluginPage> BuildPage1000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp)
{
    auto page = makePage(entry, model, hasHelp, 1000, 100);
    // 1024 stands before 1023. The order reaches GCopiesControl as written, so sorting the rows
    // could give the items other roles.
    static const Item copies[] = {{1021, 101}, {1022, 101}, {1024, 101}, {1023, 101}, {0, 0}};
    page->addControl(std::make_unique<GCopiesControl>(std::make_unique<GCopiesFeature>(model), copies));
    static const Item reverse[] = {{1025, 106}, {0, 0}};
    page->addControl(std::make_unique<GOption710Control>(std::make_unique<GOption710Feature>(model), reverse));
    static const Item orientation[] = {{1031, 102}, {1032, 103}, {1033, 107}, {0, 0}};
    page->addControl(std::make_unique<GOrientationControl>(std::make_unique<GOrientationFeature>(model), orientation));
    static const Item info[] = {{1050, 105}, {0, 0}};
    // GAboutDialog derives from GFeature, so the dialog itself serves as the button's feature and
    // is handed over with it; the about button on item 11525 gets the model only. Its component
    // list starts empty and is filled by run().
    page->addControl(std::make_unique<GInfoButton>(std::make_unique<GAboutDialog>(model), info));
    addCommonControls(*page, model);
    return page;
}

std::unique_ptr<GPluginPage> BuildPage7000(PROPSHEETPAGEW& entry, GSheetModel* model, bool hasHelp)
{
    // Only the about button is taken from the common set, so this page has no preview and no quick
    // sets, and template 7000 needs no items 1070, 1011 and 1012 for them.
    auto page = makePage(entry, model, hasHelp, 7000, 600);
    static const Item outputs[] = {{7071, 1102}, {0, 0}};
    page->addControl(std::make_unique<GKey307Combo>(std::make_unique<GKey307Feature>(model), outputs));
    // Item 2021 is numbered like the items of page 2000 but belongs to template 7000 here;
    // controls attach to their own page's window, so a number may recur on another page.
    static const Item picture[] = {{2021, 606}, {0, 0}};
    page->addControl(std::make_unique<GPictureControl>(std::make_unique<GDevicePicture>(model), picture, 0));
    page->addControl(aboutButton(model));
    return page;
}
