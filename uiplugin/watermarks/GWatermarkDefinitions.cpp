/*
 * Manages a sheet's list of watermark definitions and a working copy of the one being edited. The
 * working copy, the edit state and the iteration position live in one counted record that all
 * objects on the same sheet model share, found through its number in the UI state. reset() copies
 * the selected definition, the setters change that copy, and save() puts it into the list and
 * selects it. Until save() the list keeps its old definition. Texts are stored as multibyte
 * strings and widened on reading.
 */
#include "uiplugin/watermarks/GWatermarkDefinitions.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/osfactry.h"
#include "platform/text/CodePage.h"
#include "uiplugin/sheet/GFileVersionInfo.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GSheetRecordLink.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/watermarks/GWatermarkEditState.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT kWmNoneLabel = 11060;
constexpr UINT kWmNameSeparator = 11072;
constexpr UINT kWmLimitMessage = 11081;
constexpr int16_t kWmDefaultShade = 224;
// Reported when the working copy holds no character set.
constexpr int16_t kWmMissingCharSet = 1;
// Values for the limit indicator's state key.
constexpr int16_t kWmLimitShown = 1, kWmLimitHidden = 2;

// The working copy's changes are recorded under a path no composite has.
const std::vector<int32_t> kWmWorkingPath {eAttr_UiWatermarkWorkingCopy};

struct WmShadeEntry {
    int16_t id;
    int16_t shade;
};
// Searched in both directions by exact match, so ids and shades must each stay unique.
constexpr std::array<WmShadeEntry, 9> kWmShades {{{11089, 255}, {11090, 224}, {11091, 192}, {11092, 160}, {11093, 128},
    {11094, 96}, {11095, 64}, {11096, 32}, {11097, 0}}};
constexpr int16_t kWmDefaultShadeId = 11090;

struct WmColourEntry {
    int16_t id;
    int16_t red, green, blue;
};
// Full-strength colours only. A triple with three equal parts is not listed and therefore counts
// as neutral.
constexpr std::array<WmColourEntry, 6> kWmColours {{{11083, 255, 0, 0}, {11084, 255, 255, 0}, {11085, 0, 255, 0},
    {11086, 0, 255, 255}, {11087, 0, 0, 255}, {11088, 255, 0, 255}}};
constexpr int16_t kWmNeutralId = 11067;
constexpr int16_t kWmNeutral = 255;

// The default face of a resource library's code page; the face on platform
// family 2 where it differs.
struct WmDefaultFace {
    uint16_t codePage;
    const char16_t* face;
    // Null when both platform families use the same face.
    const char16_t* familyTwoFace;
    int16_t charSet;
};
constexpr std::array<WmDefaultFace, 14> kWmDefaultFaces {{
    {874, u"Arial", nullptr, 222},
    {932, u"\uFF2D\uFF33 \uFF30\u660E\u671D", u"\uFF2D\uFF33 \u660E\u671D", 128},
    {936, u"\u5B8B\u4F53", nullptr, 134},
    {949, u"\uBC14\uD0D5", u"\uBC14\uD0D5\uCCB4", 129},
    {950, u"\u65B0\u7D30\u660E\u9AD4", u"\u7D30\u660E\u9AD4", 136},
    {1250, u"Arial", u"Arial CE", 238},
    {1251, u"Arial", u"Arial Cyr", 204},
    {1252, u"Arial", nullptr, 0},
    {1253, u"Arial", nullptr, 161},
    {1254, u"Arial", nullptr, 162},
    {1255, u"Arial", nullptr, 177},
    {1256, u"Arial", nullptr, 178},
    {1257, u"Arial", nullptr, 186},
    {1361, u"Arial", nullptr, 130},
}};
// Stored with Arial when the resource library's code page has no entry above.
constexpr int16_t kWmOtherCharSet = 255;

// The code page of the faces of a character set that are stored in one of
// their own; 0 for the system code page.
UINT wmCodePageOfCharSet(int16_t charSet)
{
    // Only these four sets have face names kept in their own code page; the others go through the
    // default conversion.
    switch (charSet) {
    case 128:
        return 932;
    case 134:
        return 936;
    case 129:
        return 949;
    case 136:
        return 950;
    default:
        return 0;
    }
}

RWCString wmNarrow(const RWWString& text) { return text.toMultiByte(); }
RWWString wmWiden(const RWCString& text) { return RWWString(text.data(), text.length(), RWWString::multiByte); }

RWCString wmNarrowFace(const RWWString& face, int16_t charSet)
{
    const UINT codePage = wmCodePageOfCharSet(charSet);
    if (codePage == 0 || face.length() == 0) return wmNarrow(face);
    const int length = static_cast<int>(face.length());
    // The first call only measures. The length is passed explicitly, so no terminator is counted
    // or written, and a failed measurement falls back to the default conversion.
    const int size = WideCharToMultiByte(codePage, 0, face.data(), length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return wmNarrow(face);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(codePage, 0, face.data(), length, bytes.data(), size, nullptr, nullptr);
    return RWCString(std::move(bytes));
}

RWWString wmWideFace(const RWCString& face, int16_t charSet)
{
    // Must be the character set the face was narrowed with. Bytes written under 128 use code page
    // 932 and come back wrong if read under another set.
    const UINT codePage = wmCodePageOfCharSet(charSet);
    if (codePage == 0 || face.length() == 0) return wmWiden(face);
    const int length = static_cast<int>(face.length());
    const int size = MultiByteToWideChar(codePage, 0, face.data(), length, nullptr, 0);
    if (size <= 0) return wmWiden(face);
    std::u16string text(static_cast<size_t>(size), u'\0');
    MultiByteToWideChar(codePage, 0, face.data(), length, text.data(), size);
    return RWWString(std::move(text));
}

// The definition's own attributes; anything that is no definition, or a
// child of another class, counts as missing.
const GStringAttribute* wmStringIn(const MPersistentObject* definition, int32_t key)
{
    // A cast of a null pointer gives null, so callers may pass working() or the result of a failed
    // search directly.
    const auto* composite = dynamic_cast<const GAttributeComposite*>(definition);
    return composite ? dynamic_cast<const GStringAttribute*>(composite->findByKey(key)) : nullptr;
}

GValueAttribute* wmValueIn(const MPersistentObject* definition, int32_t key)
{
    const auto* composite = dynamic_cast<const GAttributeComposite*>(definition);
    return composite ? dynamic_cast<GValueAttribute*>(composite->findByKey(key)) : nullptr;
}

RWWString wmResourceString(UINT id)
{
    RWWString text;
    GUIResources::loadString(id, text);
    return text;
}

// Leading decimal digits, 0 when there are none.
int16_t wmLeadingNumber(const RWWString& text) { return static_cast<int16_t>(std::atoi(wmNarrow(text).data())); }

uint16_t wmResourceCodePage()
{
    const HMODULE library = GUIResources::resourceModule();
    // 0 matches no entry of the face table, which leaves createDefaults() with Arial and character
    // set 255.
    if (!library) return 0;
    const GFileVersionInfo info(library);
    return info.hasBlock() ? info.currentTranslation().codePage() : 0;
}

int32_t wmPlatformFamily()
{
    GPlatformInfo info;
    // Asks the factory when there is one and otherwise detects the platform directly.
    if (GOSFactory* factory = GOSFactory::instance())
        factory->platformInfo(info);
    else
        (void)info.detect();
    return info.family();
}

GAttributeComposite* wmMakeDefinition(const RWCString& name, const RWCString& text, int16_t style, int16_t size,
    const RWCString& face, int16_t charSet, int16_t shade)
{
    // The caller owns the definition until it inserts it into a list.
    auto* definition = new GAttributeComposite(eAttr_WatermarkDefinition);
    definition->insert(new GStringAttribute(name, eAttr_WatermarkDefinitionName));
    definition->insert(new GStringAttribute(text, eAttr_WatermarkText));
    definition->insert(new GStringAttribute(face, eAttr_WatermarkFont));
    // Every value the setters may change has to be created here, since setWorkingValue() changes
    // existing attributes and adds none. The shade also fills red, green and blue: 224 in all
    // three matches no colour entry, so a new definition shows as neutral. The 1 under
    // eAttr_WatermarkValue393 is the angle control's diagonal mode.
    const std::array<std::pair<int32_t, int16_t>, 13> values {{{eAttr_WatermarkCharSet, charSet},
        {eAttr_WatermarkFontStyle, style}, {eAttr_WatermarkWeight, 0}, {eAttr_WatermarkValue390, size},
        {eAttr_WatermarkValue392, 0}, {eAttr_WatermarkValue393, 1}, {eAttr_WatermarkValue394, 0},
        {eAttr_WatermarkValue396, 0}, {eAttr_WatermarkValue397, 0}, {eAttr_WatermarkShade, shade},
        {eAttr_WatermarkRed, shade}, {eAttr_WatermarkGreen, shade}, {eAttr_WatermarkBlue, shade}}};
    for (const auto& [key, value] : values)
        definition->insert(new GValueAttribute(value, key));
    return definition;
}

}  // namespace

GWatermarkDefinitions::GWatermarkDefinitions(GSheetModel* model) : GFeature(model) { attachEditState(); }

GWatermarkDefinitions::~GWatermarkDefinitions()
{
    if (!m_state) return;
    // Other objects on the sheet still use the record; only the last one to go removes it.
    if (--m_state->references > 0) return;
    GSheetModel& sheet = *model();
    // The link is cleared only while it still names this record, so a link to another record
    // survives. This has to precede dropping the record.
    if (GSheetRecordLink::find(sheet, eAttr_UiWatermarkStateLow, eAttr_UiWatermarkStateHigh) == m_record)
        GSheetRecordLink::clear(sheet, eAttr_UiWatermarkStateLow, eAttr_UiWatermarkStateHigh);
    sheet.dropRecord(m_record);
}

void GWatermarkDefinitions::attachEditState()
{
    // Keeps one object from being counted twice, which would leave the record behind after the
    // last destructor.
    if (m_state) return;
    GSheetModel& sheet = *model();
    m_record = GSheetRecordLink::find(sheet, eAttr_UiWatermarkStateLow, eAttr_UiWatermarkStateHigh);
    // A record of another class counts as missing and leads to a new one.
    m_state = dynamic_cast<GWatermarkEditState*>(sheet.record(m_record));
    if (!m_state) {
        auto state = std::make_unique<GWatermarkEditState>();
        // The plain pointer is taken before ownership moves to the sheet; m_state never owns the
        // record.
        m_state = state.get();
        m_record = sheet.issueRecord(std::move(state));
        GSheetRecordLink::store(sheet, eAttr_UiWatermarkStateLow, eAttr_UiWatermarkStateHigh, m_record);
    }
    ++m_state->references;
}

void GWatermarkDefinitions::createDefaults()
{
    GAttributeComposite* list = watermarkList();
    // Defaults go only into an empty list, so existing definitions are neither replaced nor
    // doubled.
    if (!list || list->entries() != 0) return;

    const uint16_t codePage = wmResourceCodePage();
    const bool familyTwo = wmPlatformFamily() == 2;
    RWWString face = u"Arial";
    int16_t charSet = kWmOtherCharSet;
    for (const WmDefaultFace& entry : kWmDefaultFaces) {
        if (entry.codePage != codePage) continue;
        // With code page 1250, platform family 2 gets Arial CE and the others Arial, both with
        // character set 238.
        face = familyTwo && entry.familyTwoFace ? entry.familyTwoFace : entry.face;
        charSet = entry.charSet;
    }
    const RWCString storedFace = wmNarrowFace(face, charSet);

    int32_t shade = kWmDefaultShade;
    // A failed read falls back to 224, whatever it left in the variable.
    if (!model()->documentSettings().getValue(eAttr_WatermarkDefaultShade, shade)) shade = kWmDefaultShade;

    const RWCString none = wmNarrow(wmResourceString(kWmNoneLabel));
    // This entry has an empty name and shows the label as its text. reset() relies on finding it
    // by the empty name when nothing else is selected.
    list->insert(wmMakeDefinition(
        RWCString(), none, 0, wmLeadingNumber(wmResourceString(11077)), storedFace, charSet, int16_t(shade)));
    // Pairs of string ids, the name first and then the text whose leading digits give the size.
    // The name serves as the watermark's text too.
    const std::array<std::pair<UINT, UINT>, 3> named {{{11074, 11078}, {11076, 11079}, {11075, 11080}}};
    for (const auto& [nameId, sizeId] : named) {
        const RWCString name = wmNarrow(wmResourceString(nameId));
        list->insert(wmMakeDefinition(
            name, name, 1, wmLeadingNumber(wmResourceString(sizeId)), storedFace, charSet, int16_t(shade)));
    }
}

int GWatermarkDefinitions::reset()
{
    m_state->working.reset();
    // Must come before the search below, so that a sheet with an empty list has something to find.
    createDefaults();
    RWWString name;
    selectedName(name);
    GAttributeComposite* found = findDefinition(wmNarrow(name));
    // The selected name may no longer be in the list. The selection then drops to the unnamed
    // entry, which also switches the watermark off through selectName().
    if (!found) {
        name = RWWString();
        selectName(name);
        found = findDefinition(RWCString());
    }
    // A deep copy keeps edits away from the list until save().
    MPersistentObject* copy = found ? found->deepCopy() : nullptr;
    auto* definition = dynamic_cast<GAttributeComposite*>(copy);
    if (!definition) {
        delete copy;
        // An empty definition keeps the object usable: readers return their fallbacks and value
        // setters find nothing to change.
        definition = new GAttributeComposite(eAttr_WatermarkDefinition);
    }
    m_state->working.reset(definition);
    // The name is empty here when the search fell back to the unnamed entry, so that case ends as
    // None.
    m_state->state = name.length() != 0 ? GWatermarkEditState::eState_Selected : GWatermarkEditState::eState_None;
    return 1;
}

int GWatermarkDefinitions::save()
{
    const int16_t state = m_state->state;
    // Nothing to store in these two states; the caller gets the state's own number back. Below, 1
    // means saved and 0 that a name, the list or the working copy is missing.
    if (state == GWatermarkEditState::eState_None || state == GWatermarkEditState::eState_Selected) return state;
    GAttributeComposite* list = watermarkList();
    RWWString name;
    workingName(name);
    if (name.length() == 0 || !list || !m_state->working) return 0;

    // Copied first because the list takes over the working object below, and editing must go on
    // with a separate one.
    std::unique_ptr<GAttributeComposite> copy(static_cast<GAttributeComposite*>(m_state->working->deepCopy()));
    // The old definition is found by the selected name and only while the state is still Modified,
    // so this has to run before the selection and the state are set below. In the other states the
    // copy is added beside the existing entries.
    if (state == GWatermarkEditState::eState_Modified) deleteSelected();
    recordList();
    list->insert(m_state->working.release());
    m_state->working = std::move(copy);
    // Needed after deleteSelected() as well, which clears the selection.
    selectName(name);
    m_state->state = GWatermarkEditState::eState_Selected;
    return 1;
}

void GWatermarkDefinitions::deleteSelected()
{
    const int16_t state = m_state->state;
    RWWString name;
    selectedName(name);
    // A new or typed watermark is not in the list yet, so for those states only the selection is
    // cleared. The working copy and the edit state stay as they are; callers set them afterwards.
    if ((state == GWatermarkEditState::eState_Selected || state == GWatermarkEditState::eState_Modified) &&
        name.length() != 0) {
        GAttributeComposite* list = watermarkList();
        if (GAttributeComposite* found = findDefinition(wmNarrow(name))) {
            recordList();
            // remove() takes the definition out of the list and leaves it to be deleted here.
            delete list->remove(found);
        }
    }
    selectName(RWWString());
}

void GWatermarkDefinitions::selectName(const RWWString& name)
{
    int32_t mode = 0;
    const bool hasMode = model()->settingsOf(eAttr_WatermarkPages).getValue(eAttr_WatermarkPages, mode) != 0;
    // The choice lives where the job reads it; a tree without it gains it.
    GSettingsAccess choice = model()->watermarkChoice();
    // An empty name and the label for none both mean no watermark, stored as mode 2. A real name
    // turns mode 2 or a missing mode into 0, while another mode, such as 1, is kept.
    if (name.length() == 0 || name == wmResourceString(kWmNoneLabel))
        choice.setValue(eAttr_WatermarkPages, 2);
    else if (mode == 2 || !hasMode)
        choice.setValue(eAttr_WatermarkPages, 0);
    choice.setString(eAttr_WatermarkName, wmNarrow(name));
}

GAttributeComposite* GWatermarkDefinitions::findDefinition(const RWCString& name)
{
    // Shares its position with nextName(), so a search inside an iteration starts that iteration
    // again from the first entry. This also reaches other objects on the same sheet.
    m_state->next = 0;
    GAttributeComposite* list = watermarkList();
    if (!list) return nullptr;
    for (uint32_t i = 0; i < list->entries(); ++i) {
        auto* definition = dynamic_cast<GAttributeComposite*>(list->childAt(i));
        const GStringAttribute* stored = wmStringIn(definition, eAttr_WatermarkDefinitionName);
        // The result still belongs to the list and is valid only until that entry is removed.
        if (stored && stored->value() == name) return definition;
    }
    return nullptr;
}

void GWatermarkDefinitions::beginIteration() { m_state->next = 0; }

bool GWatermarkDefinitions::nextName(RWWString& name)
{
    name = RWWString();
    GAttributeComposite* list = watermarkList();
    // Test the result and not the text: the unnamed entry returns true with an empty name, while
    // false means the end of the list or an entry without a name attribute.
    if (!list || m_state->next >= list->entries()) return false;
    const GStringAttribute* stored = wmStringIn(list->childAt(m_state->next++), eAttr_WatermarkDefinitionName);
    if (!stored) return false;
    name = wmWiden(stored->value());
    return true;
}

void GWatermarkDefinitions::uniqueName(RWWString& name)
{
    RWWString text;
    workingText(text);
    name = RWWString();
    if (text.length() == 0) return;
    const RWCString narrowText = wmNarrow(text);
    // If the text is unchanged, the definition keeps its name. Without this its own list entry
    // would count as taken and each save would add a number.
    if (m_state->state == GWatermarkEditState::eState_Modified) {
        RWWString selected;
        selectedName(selected);
        const GStringAttribute* selectedText = wmStringIn(findDefinition(wmNarrow(selected)), eAttr_WatermarkText);
        if (selectedText && selectedText->value() == narrowText) {
            name = selected;
            return;
        }
    }
    const RWCString separator = wmNarrow(wmResourceString(kWmNameSeparator));
    RWCString candidate = narrowText;
    // Numbering starts at 2: if the text itself and the text with 2 are taken, the result is the
    // text, the separator and 3.
    for (int n = 2; findDefinition(candidate); ++n)
        candidate = narrowText + separator + RWCString(std::to_string(n));
    name = wmWiden(candidate);
}

int GWatermarkDefinitions::limitReached()
{
    GAttributeComposite* list = watermarkList();
    int32_t count = list ? static_cast<int32_t>(list->entries()) : 0;
    // A watermark in these states is not in the list yet but will need a place. With a limit of 10
    // and 9 entries, a new one makes 10 and the limit is reached.
    if (m_state->state == GWatermarkEditState::eState_New || m_state->state == GWatermarkEditState::eState_Typed)
        ++count;
    GSettingsAccess ui = model()->uiState();
    if (count < m_state->limit) {
        ui.setValue(eAttr_UiWatermarkLimitState, kWmLimitHidden);
        return 0;
    }
    // The message is stored before the state that makes the indicator visible.
    ui.setValue(eAttr_UiWatermarkLimitState + 1, static_cast<int16_t>(kWmLimitMessage));
    ui.setValue(eAttr_UiWatermarkLimitState, kWmLimitShown);
    return 1;
}

int16_t GWatermarkDefinitions::editState() const { return m_state->state; }

void GWatermarkDefinitions::setEditState(int16_t state)
{
    // A number outside the range of states is ignored.
    if (state >= GWatermarkEditState::eState_None && state <= GWatermarkEditState::eState_Modified)
        m_state->state = state;
}

void GWatermarkDefinitions::selectedName(RWWString& name)
{
    RWCString stored;
    model()->settingsOf(eAttr_WatermarkName).getString(eAttr_WatermarkName, stored);
    name = wmWiden(stored);
}

void GWatermarkDefinitions::workingName(RWWString& name)
{
    const GStringAttribute* stored = wmStringIn(working(), eAttr_WatermarkDefinitionName);
    name = stored ? wmWiden(stored->value()) : RWWString();
}

void GWatermarkDefinitions::workingText(RWWString& text)
{
    const GStringAttribute* stored = wmStringIn(working(), eAttr_WatermarkText);
    text = stored ? wmWiden(stored->value()) : RWWString();
}

void GWatermarkDefinitions::workingFace(RWWString& face)
{
    const GStringAttribute* stored = wmStringIn(working(), eAttr_WatermarkFont);
    // Decoded with the character set the working copy holds now, hence the order described at
    // setCharSet().
    face = stored ? wmWideFace(stored->value(), workingCharSet()) : RWWString();
}

int16_t GWatermarkDefinitions::workingCharSet() { return workingValue(eAttr_WatermarkCharSet, kWmMissingCharSet); }
int16_t GWatermarkDefinitions::workingSize() { return workingValue(eAttr_WatermarkValue390, 0); }
int16_t GWatermarkDefinitions::workingAngleMode() { return workingValue(eAttr_WatermarkValue393, 0); }
int16_t GWatermarkDefinitions::workingAngle() { return workingValue(eAttr_WatermarkValue394, 0); }

int16_t GWatermarkDefinitions::styleId() { return idOfStyle(workingValue(eAttr_WatermarkFontStyle, 0)); }
int16_t GWatermarkDefinitions::shadeId() { return idOfShade(workingValue(eAttr_WatermarkShade, kWmDefaultShade)); }

int16_t GWatermarkDefinitions::colourId()
{
    const GValueAttribute* red = wmValueIn(working(), eAttr_WatermarkRed);
    const GValueAttribute* green = wmValueIn(working(), eAttr_WatermarkGreen);
    const GValueAttribute* blue = wmValueIn(working(), eAttr_WatermarkBlue);
    // One missing part is enough to make the colour neutral.
    if (!red || !green || !blue) return kWmNeutralId;
    return idOfColour(red->value(), green->value(), blue->value());
}

void GWatermarkDefinitions::setText(const RWWString& text)
{
    // Neither reported nor marked as modified. A caller that needs the state to move uses
    // setEditState().
    replaceWorkingString(eAttr_WatermarkText, wmNarrow(text), false);
}

void GWatermarkDefinitions::setName()
{
    RWWString name;
    // The name is derived from the working text, so setText() comes first. An empty text gives an
    // empty name, which save() refuses.
    uniqueName(name);
    replaceWorkingString(eAttr_WatermarkDefinitionName, wmNarrow(name), true);
}

void GWatermarkDefinitions::setFaceName(const RWWString& face)
{
    // Encoded with the working character set, so setCharSet() has to be called before this.
    replaceWorkingString(eAttr_WatermarkFont, wmNarrowFace(face, workingCharSet()), true);
    modified();
}

void GWatermarkDefinitions::setCharSet(int16_t value)
{
    // The stored face is not encoded again, and the change is neither reported nor marked. Follow
    // it with setFaceName(), which does all three.
    if (GValueAttribute* found = wmValueIn(working(), eAttr_WatermarkCharSet)) found->setValue(value);
}

int GWatermarkDefinitions::setSize(int16_t value)
{
    // Returns 0 and leaves the state alone when the copy has no size. The value is stored as
    // given; sizeMinimum() and sizeMaximum() supply the range for callers.
    if (!setWorkingValue(eAttr_WatermarkValue390, value)) return 0;
    modified();
    return 1;
}

void GWatermarkDefinitions::setAngleMode(int16_t value)
{
    setWorkingValue(eAttr_WatermarkValue393, value);
    modified();
}

void GWatermarkDefinitions::setAngle(int16_t value)
{
    setWorkingValue(eAttr_WatermarkValue394, value);
    modified();
}

void GWatermarkDefinitions::setStyle(int16_t id)
{
    setWorkingValue(eAttr_WatermarkFontStyle, styleOfId(id));
    modified();
}

void GWatermarkDefinitions::setShade(int16_t id)
{
    setWorkingValue(eAttr_WatermarkShade, shadeOfId(id));
    modified();
}

void GWatermarkDefinitions::setColour(int16_t id)
{
    // An id that is not in the table, the neutral one included, stores 255 in all three parts.
    WmColourEntry colour {kWmNeutralId, kWmNeutral, kWmNeutral, kWmNeutral};
    for (const WmColourEntry& entry : kWmColours)
        if (entry.id == id) colour = entry;
    setWorkingValue(eAttr_WatermarkRed, colour.red);
    setWorkingValue(eAttr_WatermarkGreen, colour.green);
    setWorkingValue(eAttr_WatermarkBlue, colour.blue);
    modified();
}

bool GWatermarkDefinitions::colourCapable()
{
    return SettingsTree::colourCapability(model()->configurationAccess().node()) == 1;
}

int16_t GWatermarkDefinitions::sizeMinimum()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeMinimum(eAttr_WatermarkSizeRange, value);
    return value;
}

int16_t GWatermarkDefinitions::sizeMaximum()
{
    int16_t value = 0;
    model()->configurationAccess().getRangeMaximum(eAttr_WatermarkSizeRange, value);
    return value;
}

bool GWatermarkDefinitions::anyChanged()
{
    if (selectedNameChanged()) return true;
    // These are looked up under the working path, so only reported edits of the copy count. Its
    // name is left to workingNameChanged().
    for (int32_t key : {eAttr_WatermarkFont, eAttr_WatermarkFontStyle, eAttr_WatermarkWeight, eAttr_WatermarkValue390,
             eAttr_WatermarkValue393, eAttr_WatermarkValue394, eAttr_WatermarkShade, eAttr_WatermarkRed,
             eAttr_WatermarkGreen, eAttr_WatermarkBlue})
        if (model()->wasChangedInEdit(key, kWmWorkingPath)) return true;
    return false;
}

bool GWatermarkDefinitions::selectedNameChanged()
{
    return model()->settingsOf(eAttr_WatermarkName).wasChanged(eAttr_WatermarkName) != 0;
}

bool GWatermarkDefinitions::workingNameChanged()
{
    return model()->wasChangedInEdit(eAttr_WatermarkDefinitionName, kWmWorkingPath);
}

bool GWatermarkDefinitions::listChanged()
{
    return model()->settingsOf(eAttr_WatermarkList).wasChanged(eAttr_WatermarkList) != 0;
}

bool GWatermarkDefinitions::readOnly() { return uiStateValue(eAttr_UiReadOnlySheet) != 0; }

GAttributeComposite* GWatermarkDefinitions::watermarkList() { return model()->watermarkList(); }

// May be null, as it is during the first steps of reset(); the helpers that read or change the
// copy accept that.
GAttributeComposite* GWatermarkDefinitions::working() const { return m_state->working.get(); }

int16_t GWatermarkDefinitions::styleOfId(int16_t id)
{
    // 11062 to 11064 give styles 1 to 3, so 11063 is 2; any other id, 11061 among them, gives 0.
    return id >= 11062 && id <= 11064 ? static_cast<int16_t>(id - 11061) : 0;
}

int16_t GWatermarkDefinitions::idOfStyle(int16_t style)
{
    // The reverse: style 2 gives 11063, and a style outside 1 to 3 gives 11061.
    return style >= 1 && style <= 3 ? static_cast<int16_t>(11061 + style) : 11061;
}

int16_t GWatermarkDefinitions::shadeOfId(int16_t id)
{
    for (const WmShadeEntry& entry : kWmShades)
        if (entry.id == id) return entry.shade;
    return kWmDefaultShade;
}

int16_t GWatermarkDefinitions::idOfShade(int16_t shade)
{
    // Only exact shades match: 192 gives 11091, but 200 is not listed and gives the default 11090.
    for (const WmShadeEntry& entry : kWmShades)
        if (entry.shade == shade) return entry.id;
    return kWmDefaultShadeId;
}

int16_t GWatermarkDefinitions::idOfColour(int16_t red, int16_t green, int16_t blue)
{
    for (const WmColourEntry& entry : kWmColours)
        if (entry.red == red && entry.green == green && entry.blue == blue) return entry.id;
    return kWmNeutralId;
}

void GWatermarkDefinitions::replaceWorkingString(int32_t key, const RWCString& text, bool report)
{
    GAttributeComposite* copy = working();
    if (!copy) return;
    // The old attribute is destroyed, so a pointer to it obtained earlier must not be used after
    // this call. Unlike setWorkingValue(), this also works when the key was absent.
    delete copy->removeByKey(key);
    auto* attribute = new GStringAttribute(text, key);
    copy->insert(attribute);
    if (report) reportWorking(attribute);
}

bool GWatermarkDefinitions::setWorkingValue(int32_t key, int16_t value)
{
    GValueAttribute* found = wmValueIn(working(), key);
    if (!found) return false;
    // Reported while the attribute still holds its old value; keep this ahead of setValue().
    reportWorking(found);
    found->setValue(value);
    return true;
}

int16_t GWatermarkDefinitions::workingValue(int32_t key, int16_t fallback)
{
    const GValueAttribute* found = wmValueIn(working(), key);
    return found ? found->value() : fallback;
}

void GWatermarkDefinitions::reportWorking(const GAttribute* attribute)
{
    model()->attributeChanged(attribute, kWmWorkingPath);
}

void GWatermarkDefinitions::modified()
{
    // Only a selected definition becomes modified. New and typed ones keep their state, because
    // save() would otherwise delete the selected entry instead of just adding one.
    if (m_state->state == GWatermarkEditState::eState_Selected) m_state->state = GWatermarkEditState::eState_Modified;
}

void GWatermarkDefinitions::recordList()
{
    // Callers run this before they insert or remove an entry, so the list is reported in its
    // earlier form.
    if (GAttributeComposite* list = watermarkList()) model()->settingsOf(eAttr_WatermarkList).recordChange(list);
}
