// The watermark definitions behind the effects page and the editor: the four
// defaults of an empty list and their faces by the resource library's code
// page, unique names, saving and deleting with the watermark mode, the limit
// of the list, the editor's item ids, the shared edit state, and lists from
// elsewhere whose entries are not what the plug-in makes.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/ui/UiTest.h"
#include "tests/platform/ui/DialogBuilder.h"
#include "tests/uiplugin/watermarks/WatermarkListHarness.h"
#include "uiplugin/features/GConflictFeature.h"
#include "uiplugin/pages/GModalSubDialog.h"
#include "uiplugin/sheet/GUIResources.h"
#include "uiplugin/watermarks/GWatermarkDefinitions.h"
#include "uiplugin/watermarks/GWatermarkEditButton.h"
#include "uiplugin/watermarks/GWatermarkEditState.h"
#include "uiplugin/watermarks/GWatermarkSelection.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// State 0 has no short name here; the tests see it as the edit state when no definition is
// selected.
constexpr int16_t kNew = GWatermarkEditState::eState_New, kTyped = GWatermarkEditState::eState_Typed,
                  kSelected = GWatermarkEditState::eState_Selected, kModified = GWatermarkEditState::eState_Modified;

// Goes through the multi-byte form, so the texts compared with it are plain ASCII; the Chinese
// face further down is compared as UTF-16 through str() instead.
std::string narrowOf(const RWWString& text) { return text.toMultiByte().str(); }

class WatermarkDefinitionsTest : public kv::test::WatermarkListHarness {
protected:
    // Switches to another resource library for the rest of the test.
    void useLibrary(const char* path)
    {
        GUIResources::freeResourceLibrary();
        // A failed ASSERT leaves only this helper, not the test that called it, so the caller goes
        // on to its next statement.
        ASSERT_EQ(GUIResources::loadResourceLibrary(RWWString(kv::platform::utf8ToUtf16(path))), 1);
    }
};

TEST_F(WatermarkDefinitionsTest, TheFirstResetOfAnEmptyListMakesTheTemplateAndThreeDefinitionsAndTheSecondNone)
{
    // The settings' key 924 supplies the default shade: a stored 160 gives 160, and without the
    // key the definitions get 224.
    const struct {
        const char* name;
        int shadeKey;  // key 924, or -1 for none
        int shade;
    } cases[] = {{"without key 924", -1, 224}, {"with key 924", 160, 160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list has to be emptied in each round, because reset() makes the defaults only for an
        // empty list.
        m_list->clear();
        // The removed attribute is deleted here; in the first round there may be none, and
        // deleting null does nothing.
        delete m_settings->removeByKey(eAttr_Key924);
        if (c.shadeKey >= 0) put(eAttr_Key924, static_cast<int16_t>(c.shadeKey));
        select("", 2);
        GWatermarkDefinitions definitions(m_model.get());
        EXPECT_EQ(definitions.reset(), 1);
        // The second call reports 1 as well, so the return value does not tell whether definitions
        // were made; only the four names below show that none were added twice.
        EXPECT_EQ(definitions.reset(), 1);
        ASSERT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft"}));
        // The template in front differs from the other three: its text is a label although its
        // name is empty, and its style is 0 instead of 1.
        const struct {
            const char* text;
            int style, size;
        } expected[] = {{"(none)", 0, 72}, {"Confidential", 1, 72}, {"Copy", 1, 90}, {"Draft", 1, 96}};
        for (uint32_t i = 0; i < 4; ++i) {
            const MPersistentObject* definition = m_list->childAt(i);
            EXPECT_EQ(definition->key(), eAttr_Key380);
            EXPECT_EQ(text(definition, eAttr_WatermarkText), expected[i].text);
            EXPECT_EQ(text(definition, eAttr_WatermarkFont), "Arial");
            EXPECT_EQ(value(definition, eAttr_WatermarkCharSet), 0);
            EXPECT_EQ(value(definition, eAttr_WatermarkFontStyle), expected[i].style);
            EXPECT_EQ(value(definition, eAttr_WatermarkValue390), expected[i].size);
            EXPECT_EQ(value(definition, eAttr_WatermarkValue393), 1);
            EXPECT_EQ(value(definition, eAttr_WatermarkValue394), 0);
            // Shade and the three colour parts start with the same number, so a default of 224 is
            // stored four times in a definition.
            for (int32_t key : {eAttr_WatermarkShade, eAttr_WatermarkRed, eAttr_WatermarkGreen, eAttr_WatermarkBlue})
                EXPECT_EQ(value(definition, key), c.shade);
        }
        // Nothing selected: the working copy is the template's.
        EXPECT_EQ(definitions.editState(), 0);
        RWWString shown;
        definitions.workingText(shown);
        EXPECT_EQ(narrowOf(shown), "(none)");
        definitions.workingName(shown);
        EXPECT_EQ(narrowOf(shown), "");
        EXPECT_EQ(read(eAttr_WatermarkPages), 2);
    }
}

TEST_F(WatermarkDefinitionsTest, TheDefaultFaceFollowsTheLibrarysCodePageAndThePlatformFamily)
{
    // The faces are written as bytes in the code page of their library and compared as stored,
    // without a conversion. The same library yields different faces on the two families, while the
    // character set stays the same.
    const struct {
        const char* name;
        const char* library;
        const char* platform;  // KV_HOST_PLATFORM, or null for the host's own
        std::string face;      // the stored bytes
        int charSet;
    } cases[] = {
        {"1250 on the NT family", KV_TEST_WATERMARK_1250_PATH, nullptr, "Arial", 238},
        {"1250 on family 2", KV_TEST_WATERMARK_1250_PATH, "win32s", "Arial CE", 238},
        {"932 on the NT family", KV_TEST_WATERMARK_932_PATH, nullptr, "\x82\x6c\x82\x72\x20\x82\x6f\x96\xbe\x92\xa9",
            128},
        {"932 on family 2", KV_TEST_WATERMARK_932_PATH, "win32s", "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9", 128},
        {"936", KV_TEST_WATERMARK_936_PATH, nullptr, "\xcb\xce\xcc\xe5", 134},
        {"949 on the NT family", KV_TEST_WATERMARK_949_PATH, nullptr, "\xb9\xd9\xc5\xc1", 129},
        {"949 on family 2", KV_TEST_WATERMARK_949_PATH, "win32s", "\xb9\xd9\xc5\xc1\xc3\xbc", 129},
        {"950 on the NT family", KV_TEST_WATERMARK_950_PATH, nullptr, "\xb7\x73\xb2\xd3\xa9\xfa\xc5\xe9", 136},
        {"950 on family 2", KV_TEST_WATERMARK_950_PATH, "win32s", "\xb2\xd3\xa9\xfa\xc5\xe9", 136},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useLibrary(c.library);
        m_list->clear();
        // The variable stays set through both the constructor and reset(), and goes before the
        // first assertion, so that an early return from a failed ASSERT cannot leave it set for
        // later tests.
        if (c.platform) setenv("KV_HOST_PLATFORM", c.platform, 1);
        GWatermarkDefinitions definitions(m_model.get());
        definitions.reset();
        unsetenv("KV_HOST_PLATFORM");
        ASSERT_EQ(m_list->entries(), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(text(m_list->childAt(i), eAttr_WatermarkFont), c.face);
            EXPECT_EQ(value(m_list->childAt(i), eAttr_WatermarkCharSet), c.charSet);
        }
        // Sizes read like atoi: "40", "50pt", "none", "70".
        std::vector<int> sizes;
        for (uint32_t i = 0; i < 4; ++i)
            sizes.push_back(value(m_list->childAt(i), eAttr_WatermarkValue390));
        EXPECT_EQ(sizes, (std::vector<int> {40, 50, 0, 70}));
    }
    // The face reads back widened through its own code page.
    GWatermarkDefinitions definitions(m_model.get());
    // The loop left the four definitions of its last row and that row's library in place, so this
    // reset() adds nothing. The six stored bytes of the 950 face on family 2 read back as three
    // characters.
    definitions.reset();
    RWWString face;
    definitions.workingFace(face);
    EXPECT_EQ(face.str(), u"\u7D30\u660E\u9AD4");
}

TEST_F(WatermarkDefinitionsTest, ATextEqualToAnExistingNameGetsTheSeparatorAndTheNextFreeNumber)
{
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    // The first entry is the name already in the list, so each round expects entry round + 1:
    // "Draft" is taken and gives "Draft #2", which is saved, and the next round finds both and
    // gives "Draft #3".
    const char* expected[] = {"Draft", "Draft #2", "Draft #3"};
    // Added after the reset, since a list that already had an entry would not have received the
    // defaults, and "Draft" would be free.
    addDefinition("Urgent");
    for (int round = 0; round < 2; ++round) {
        // Each save leaves the state at selected, so the next round has to declare a typed
        // definition again.
        definitions.setEditState(kTyped);
        definitions.setText(RWWString(u"Draft"));
        RWWString name;
        definitions.uniqueName(name);
        EXPECT_EQ(narrowOf(name), expected[round + 1]);
        // uniqueName() only reports a name through its argument; setName() gives it to the working
        // copy, and save() stores nothing for a copy without a name.
        definitions.setName();
        EXPECT_EQ(definitions.save(), 1);
        EXPECT_EQ(selected(), expected[round + 1]);
    }
    // An empty text has no name; a modified definition whose text is its
    // own keeps its name.
    definitions.setText(RWWString());
    RWWString name;
    definitions.uniqueName(name);
    EXPECT_EQ(narrowOf(name), "");
    select("Urgent", 0);
    // select() writes only the settings, so a reset is needed before the working copy is that of
    // "Urgent".
    definitions.reset();
    // Any change through a setter such as this one turns the selected state into modified. The
    // text "Urgent" then equals the definition's own name, which must not count as a clash, or the
    // name would become "Urgent #2".
    definitions.setStyle(11062);
    EXPECT_EQ(definitions.editState(), kModified);
    definitions.uniqueName(name);
    EXPECT_EQ(narrowOf(name), "Urgent");
}

TEST_F(WatermarkDefinitionsTest, SavingSetsTheModeAsTheEditStateAsks)
{
    // A modified definition moves to the end of the list and puts the mode to 0, even from 1. A
    // new one is appended and keeps mode 1, but turns mode 2 into 0, since a watermark that was
    // just made would otherwise stay off.
    const struct {
        const char* name;
        const char* selectedName;
        int16_t mode;
        bool modify;  // change the selected definition, else make a new one
        int expectedMode;
        std::vector<std::string> expectedNames;
    } cases[] = {
        {"modified on the first page only", "Copy", 1, true, 0, {"", "Confidential", "Draft", "Copy"}},
        {"modified on every page", "Copy", 0, true, 0, {"", "Confidential", "Draft", "Copy"}},
        {"new on the first page only", "Copy", 1, false, 1, {"", "Confidential", "Copy", "Draft", "Urgent"}},
        {"new without a watermark", "", 2, false, 0, {"", "Confidential", "Copy", "Draft", "Urgent"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_list->clear();
        // The name can be selected while the list is still empty: reset() first makes the
        // defaults, "Copy" among them, and then finds it.
        select(c.selectedName, c.mode);
        GWatermarkDefinitions definitions(m_model.get());
        definitions.reset();
        if (c.modify) {
            EXPECT_EQ(definitions.editState(), kSelected);
            // Item id 11093 stands for the shade 128, which is checked in the stored definition
            // below.
            definitions.setShade(11093);
            EXPECT_EQ(definitions.editState(), kModified);
        } else {
            definitions.setEditState(kNew);
            definitions.setText(RWWString(u"Urgent"));
        }
        definitions.setName();
        EXPECT_EQ(definitions.save(), 1);
        EXPECT_EQ(names(), c.expectedNames);
        EXPECT_EQ(read(eAttr_WatermarkPages), c.expectedMode);
        EXPECT_EQ(selected(), c.modify ? c.selectedName : "Urgent");
        EXPECT_EQ(definitions.editState(), kSelected);
        if (c.modify) {
            // Index 3 is the end of the list, where "Copy" went from index 2 when it was saved.
            EXPECT_EQ(value(m_list->childAt(3), eAttr_WatermarkShade), 128);
        }
        // The working copy is a copy: changing it leaves the stored one.
        definitions.setAngle(45);
        // The definition just saved is the last entry in both kinds of case, at index 3 when
        // modified and at index 4 when new.
        EXPECT_EQ(value(m_list->childAt(m_list->entries() - 1), eAttr_WatermarkValue394), 0);
    }
}

TEST_F(WatermarkDefinitionsTest, NothingIsSavedWithoutAPendingDefinitionOrAName)
{
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    EXPECT_EQ(definitions.save(), 0);  // state 0
    select("Copy", 0);
    definitions.reset();
    // With an unchanged definition selected, save() answers with the state itself; the entry count
    // below confirms that nothing was added.
    EXPECT_EQ(definitions.save(), kSelected);
    select("", 2);
    definitions.reset();
    definitions.setEditState(kTyped);
    // setText() does not name the definition. Without a setName() after it the name stays empty,
    // and save() refuses.
    definitions.setText(RWWString(u"Unnamed"));  // the template's empty name
    EXPECT_EQ(definitions.save(), 0);
    EXPECT_EQ(m_list->entries(), 4u);
    // A number that is no edit state is ignored and the former state stays.
    definitions.setEditState(9);
    EXPECT_EQ(definitions.editState(), kTyped);
}

TEST_F(WatermarkDefinitionsTest, DeletingRemovesTheSelectedDefinitionAndSelectsNone)
{
    select("Copy", 1);
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    // Besides removing the entry, this empties the stored name and sets mode 2, so the settings
    // never point to a definition that is gone.
    definitions.deleteSelected();
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Draft"}));
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(read(eAttr_WatermarkPages), 2);
    // Nothing selected: nothing more goes.
    definitions.setEditState(kSelected);
    // The selected name is now empty, and so is the template's. The state is forced to selected to
    // show that the template is not taken for the selection and deleted; three entries remain.
    definitions.deleteSelected();
    EXPECT_EQ(m_list->entries(), 3u);
}

TEST_F(WatermarkDefinitionsTest, ThirtyEntriesWithANewDefinitionReachTheLimitAndShowTheIndicator)
{
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    // The start value is the four defaults, so this adds "Mark 4" to "Mark 29", 26 definitions,
    // and the template counts among the 30 entries.
    for (int i = m_list->entries(); i < 30; ++i)
        addDefinition("Mark " + std::to_string(i));
    ASSERT_EQ(m_list->entries(), 30u);
    GConflictFeature indicator(m_model.get(), eAttr_UiWatermarkLimitState);
    // A new or typed definition counts as one more entry, so 30 stored ones already reach the
    // limit. A selected or modified one is among the 30 and does not. The stored indicator state
    // is 1 at the limit and 2 below it.
    const struct {
        int16_t state;
        int reached;
        int indicatorState;
    } cases[] = {{kSelected, 0, 2}, {kNew, 1, 1}, {kTyped, 1, 1}, {kModified, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        definitions.setEditState(c.state);
        EXPECT_EQ(definitions.limitReached(), c.reached);
        EXPECT_EQ(uiValue(eAttr_UiWatermarkLimitState), c.indicatorState);
        // The indicator beside the editor's item 5020 shows at the limit.
        EXPECT_EQ(indicator.state(), c.reached ? 0 : 2);
    }
    EXPECT_EQ(uiValue(eAttr_UiWatermarkLimitState + 1), 11081);
    addDefinition("Mark 30");
    definitions.setEditState(kSelected);
    // With 31 entries the limit holds even when no further definition is pending.
    EXPECT_EQ(definitions.limitReached(), 1);
}

TEST_F(WatermarkDefinitionsTest, StoredValuesReadBackAsTheEditorsItemIds)
{
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    GAttributeComposite* working = definitions.working();
    ASSERT_NE(working, nullptr);
    // Writes straight into the working copy, past the setters and their item ids, so that values
    // no setter would store can be tried. The cast relies on each of these keys holding a
    // GValueAttribute, which is true of the defaults made by reset().
    auto set = [&](int32_t key, int16_t v) { static_cast<GValueAttribute*>(working->findByKey(key))->setValue(v); };
    // A shade that is none of the known steps reads as the default's id: 100 gives 11090, the same
    // as 224.
    const struct {
        int16_t shade;
        int16_t id;
    } shades[] = {{100, 11090}, {224, 11090}, {0, 11097}, {32, 11096}, {128, 11093}, {192, 11091}, {255, 11089}};
    for (const auto& c : shades) {
        set(eAttr_WatermarkShade, c.shade);
        EXPECT_EQ(definitions.shadeId(), c.id) << c.shade;
    }
    // A colour is matched as a whole and exactly: 255, 0, 0 has an id of its own, but 255, 0, 1
    // falls back to 11067, which grey and white give too.
    const struct {
        int16_t red, green, blue;
        int16_t id;
    } colours[] = {{128, 128, 128, 11067}, {255, 255, 255, 11067}, {255, 0, 0, 11083}, {0, 255, 255, 11086},
        {255, 0, 255, 11088}, {255, 0, 1, 11067}};
    for (const auto& c : colours) {
        set(eAttr_WatermarkRed, c.red);
        set(eAttr_WatermarkGreen, c.green);
        set(eAttr_WatermarkBlue, c.blue);
        EXPECT_EQ(definitions.colourId(), c.id) << c.red << "," << c.green << "," << c.blue;
    }
    // Styles outside the known range, here 4 and -1, read as 11061, the id of style 0.
    const struct {
        int16_t style;
        int16_t id;
    } styles[] = {{0, 11061}, {1, 11062}, {3, 11064}, {4, 11061}, {-1, 11061}};
    for (const auto& c : styles) {
        set(eAttr_WatermarkFontStyle, c.style);
        EXPECT_EQ(definitions.styleId(), c.id) << c.style;
    }
    // And the ids store their values; an unknown id stores the default.
    const struct {
        int16_t id;
        int shade;
        int red, green, blue;
    } stores[] = {{11093, 128, 255, 255, 255}, {11089, 255, 255, 255, 255}, {4711, 224, 255, 255, 255}};
    // The same id goes to both setters, although 11093 and 11089 are shade ids. setColour() does
    // not know them and stores its default of 255, and 4711 is unknown to both, giving the shade
    // 224 as well.
    for (const auto& c : stores) {
        definitions.setShade(c.id);
        definitions.setColour(c.id);
        EXPECT_EQ(value(working, eAttr_WatermarkShade), c.shade);
        EXPECT_EQ(value(working, eAttr_WatermarkRed), c.red);
    }
    // A known colour id sets all three parts, so the 0 in blue shows that this is not the default
    // of 255, 255, 255.
    definitions.setColour(11084);
    EXPECT_EQ(value(working, eAttr_WatermarkRed), 255);
    EXPECT_EQ(value(working, eAttr_WatermarkGreen), 255);
    EXPECT_EQ(value(working, eAttr_WatermarkBlue), 0);
}

TEST_F(WatermarkDefinitionsTest, AListFromElsewhereReadsTheDefaultsWithoutACrash)
{
    // A definition without children, one whose children are of other
    // classes, and a value where a definition belongs.
    m_list->insert(new GAttributeComposite(eAttr_Key380));
    auto* odd = new GAttributeComposite(eAttr_Key380);
    // The classes are swapped on purpose: numbers where name and text belong, strings where size
    // and red belong. Looking a child up by key is therefore not enough; its class has to be
    // checked too.
    odd->insert(new GValueAttribute(7, eAttr_WatermarkDefinitionName));
    odd->insert(new GValueAttribute(7, eAttr_WatermarkText));
    odd->insert(new GStringAttribute("big", eAttr_WatermarkValue390));
    odd->insert(new GStringAttribute("red", eAttr_WatermarkRed));
    m_list->insert(odd);
    // This entry has the key of a definition but can hold no children, so an entry's key does not
    // prove that it is a composite.
    m_list->insert(new GValueAttribute(3, eAttr_Key380));
    select("Elsewhere", 1);

    GWatermarkDefinitions definitions(m_model.get());
    EXPECT_EQ(definitions.reset(), 1);
    EXPECT_EQ(m_list->entries(), 3u);  // not empty: no defaults
    // No entry carries the name "Elsewhere", so reset() drops the selection and sets mode 2 in
    // place of the stored 1.
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(read(eAttr_WatermarkPages), 2);
    RWWString shown;
    definitions.workingText(shown);
    EXPECT_EQ(narrowOf(shown), "");
    definitions.workingFace(shown);
    EXPECT_EQ(narrowOf(shown), "");
    // Each reader has its own answer for a missing value: the character set is 1, size and angle
    // mode are 0, and the three ids are those of the defaults.
    EXPECT_EQ(definitions.workingCharSet(), 1);
    EXPECT_EQ(definitions.workingSize(), 0);
    EXPECT_EQ(definitions.workingAngleMode(), 0);
    EXPECT_EQ(definitions.styleId(), 11061);
    EXPECT_EQ(definitions.shadeId(), 11090);
    EXPECT_EQ(definitions.colourId(), 11067);
    // The setter answers 0 where there is no size value to write, and does not create one.
    EXPECT_EQ(definitions.setSize(40), 0);
    definitions.beginIteration();
    // None of the three entries has a name stored as a string, so the iteration ends at its first
    // step.
    EXPECT_FALSE(definitions.nextName(shown));
    definitions.setEditState(kTyped);
    EXPECT_EQ(definitions.save(), 0);

    GWatermarkSelection selection(m_model.get());
    selection.beginDefinitions();
    EXPECT_FALSE(selection.nextDefinitionName(shown));
    // The reset above emptied the stored name. It is put back so that currentName() meets a name
    // with no definition behind it.
    putText(eAttr_WatermarkName, "Elsewhere");
    EXPECT_FALSE(selection.currentName(shown));
    EXPECT_EQ(narrowOf(shown), "");
    EXPECT_EQ(read(eAttr_WatermarkPages), 2);
}

TEST_F(WatermarkDefinitionsTest, AnEmptyNameMeansNoWatermarkOnBothPaths)
{
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    GWatermarkSelection selection(m_model.get());
    // The two paths differ in one point: for the none label the page stores an empty name, while
    // the editor stores the label itself. Both set mode 2 for it and for an empty name. A real
    // name turns mode 2 into 0 and leaves mode 1 alone.
    const struct {
        const char* name;
        bool page;  // the page's selection, else the editor's
        const char16_t* chosen;
        int16_t mode;
        const char* stored;
        int expectedMode;
    } cases[] = {
        {"page, the none label", true, u"(none)", 0, "", 2},
        {"page, empty", true, u"", 1, "", 2},
        {"page, a name with mode 2", true, u"Draft", 2, "Draft", 0},
        {"page, a name with mode 1", true, u"Draft", 1, "Draft", 1},
        {"editor, the none label", false, u"(none)", 0, "(none)", 2},
        {"editor, empty", false, u"", 1, "", 2},
        {"editor, a name with mode 2", false, u"Copy", 2, "Copy", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from another name and its own mode, so what is read afterwards comes
        // from the call under test.
        select("Confidential", c.mode);
        if (c.page)
            selection.select(RWWString(c.chosen));
        else
            definitions.selectName(RWWString(c.chosen));
        EXPECT_EQ(selected(), c.stored);
        EXPECT_EQ(read(eAttr_WatermarkPages), c.expectedMode);
    }
    // The next reset turns the stored label, which no definition carries,
    // into no name.
    definitions.selectName(RWWString(u"(none)"));
    definitions.reset();
    EXPECT_EQ(selected(), "");
    EXPECT_EQ(read(eAttr_WatermarkPages), 2);
    // The page lists the names and knows a name that is there.
    std::vector<std::string> listed;
    RWWString name;
    // Starts the iteration at the front, where the template is, so the empty name is listed first.
    selection.beginDefinitions();
    while (selection.nextDefinitionName(name))
        listed.push_back(narrowOf(name));
    EXPECT_EQ(listed, (std::vector<std::string> {"", "Confidential", "Copy", "Draft"}));
    select("Copy", 1);
    EXPECT_TRUE(selection.currentName(name));
    EXPECT_EQ(narrowOf(name), "Copy");
}

TEST_F(WatermarkDefinitionsTest, TheFeaturesOfASheetShareOneEditStateThatTheLastFrees)
{
    // Held by pointers so that the test can choose the moment at which each user goes away.
    auto first = std::make_unique<GWatermarkDefinitions>(m_model.get());
    auto second = std::make_unique<GWatermarkDefinitions>(m_model.get());
    first->reset();
    first->setEditState(kTyped);
    EXPECT_EQ(second->editState(), kTyped);
    // The working copy is part of the shared state: both objects return the same pointer, and an
    // edit through one is visible through the other.
    EXPECT_EQ(second->working(), first->working());
    // A reverted edit does not lose the link.
    m_model->beginChange(nullptr);
    first->limitReached();
    m_model->revertEdit();
    m_model->endChange();
    // Made only after the revert, so it has to find the shared state through the model and not
    // through an earlier object.
    GWatermarkDefinitions third(m_model.get());
    EXPECT_EQ(third.editState(), kTyped);

    first.reset();
    second.reset();
    // One user is left, and the state must still be there; it may be freed only with this last
    // one.
    EXPECT_EQ(third.editState(), kTyped);
}

TEST_F(WatermarkDefinitionsTest, AnEditStateGoneWithItsLastUserIsMadeAfresh)
{
    {
        // The inner block ends the life of the only user before the checks that follow.
        GWatermarkDefinitions definitions(m_model.get());
        definitions.reset();
        definitions.setEditState(kModified);
    }
    // Both UI items go together with the state. If one stayed, a later object could follow it to a
    // state that no longer exists.
    EXPECT_EQ(m_model->findUiItem(eAttr_UiWatermarkStateLow), nullptr);
    EXPECT_EQ(m_model->findUiItem(eAttr_UiWatermarkStateHigh), nullptr);
    GWatermarkDefinitions again(m_model.get());
    EXPECT_EQ(again.editState(), 0);
    // A fresh state has no working copy until reset() makes one.
    EXPECT_EQ(again.working(), nullptr);
}

TEST_F(WatermarkDefinitionsTest, UndoingAnEditorChangeLeavesTheStoredDefinitionsAlone)
{
    select("Copy", 0);
    GWatermarkDefinitions definitions(m_model.get());
    definitions.reset();
    m_model->beginChange(nullptr);
    definitions.setFaceName(RWWString(u"Courier"));
    definitions.setSize(12);
    // Edits in the editor change the working copy only, so there is a change to report although
    // the list itself is untouched.
    EXPECT_TRUE(definitions.anyChanged());
    EXPECT_FALSE(definitions.listChanged());
    m_model->revertEdit();
    m_model->endChange();
    for (uint32_t i = 0; i < m_list->entries(); ++i) {
        EXPECT_EQ(text(m_list->childAt(i), eAttr_WatermarkFont), "Arial");
        EXPECT_NE(value(m_list->childAt(i), eAttr_WatermarkValue390), 12);
    }
    // Saving records the list, which a revert puts back.
    m_model->beginChange(nullptr);
    // The revert took back the model's change but not the pending edit: the definition is still
    // there to be named and saved.
    definitions.setName();
    EXPECT_EQ(definitions.save(), 1);
    EXPECT_TRUE(definitions.listChanged());
    m_model->revertEdit();
    m_model->endChange();
    // The revert may have put another list object in place, so the pointer is fetched again before
    // it is used.
    m_list = m_model->watermarkList();
    // "Copy" is back at index 2; the save had moved it to the end.
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft"}));
    EXPECT_EQ(text(m_list->childAt(2), eAttr_WatermarkFont), "Arial");
}

constexpr int kEditItem = 6013;
// The zero entry closes the table, which is passed to the button without a count.
const GDialogControl::Item kEditItems[] = {{kEditItem, 502}, {0, 0}};

// The effects page's edit button on a dialog of its own; a sub-dialog of the
// driver's library with OK and Cancel stands in for the editor, and the
// script plays what the user does inside.
class WatermarkEditButtonTest : public WatermarkDefinitionsTest {
protected:
    void SetUp() override
    {
        WatermarkDefinitionsTest::SetUp();
        // An ASSERT that fails in the base SetUp() returns from that function only, so the failure
        // is checked here before the model is used.
        if (HasFatalFailure()) return;
        m_template = kv::test::DialogBuilder(u"Effects", 200, 60, WS_POPUP)
                         .add(kEditItem, u"Button", u"Edit", BS_PUSHBUTTON | WS_TABSTOP, 8, 8, 60, 14)
                         .bytes();
        m_dialog = CreateDialogIndirectParamA(nullptr, m_template.data(), nullptr, &procedure, 0);
        ASSERT_NE(m_dialog, nullptr);
        ShowWindow(m_dialog, SW_SHOW);
        // The button owns both the definitions and the sub-dialog. The tests therefore reach the
        // definitions through the button and share its edit state.
        m_button = std::make_unique<GWatermarkEditButton>(std::make_unique<GWatermarkDefinitions>(m_model.get()),
            std::make_unique<GModalSubDialog>(9000, m_model.get(), false, 0), kEditItems);
        // Attaching comes before the refresh, which sets the enabled state of the control in that
        // dialog.
        m_button->attach(m_dialog);
        m_button->refresh(1);
    }

    void TearDown() override
    {
        // The button goes before the window it is attached to, and both go before the base class
        // tears down.
        m_button.reset();
        if (m_dialog) DestroyWindow(m_dialog);
        WatermarkDefinitionsTest::TearDown();
    }

    // A click on the button with the steps inside the editor, which then
    // ends with `end`.
    int click(std::function<void(GWatermarkDefinitions&)> inside, INT_PTR end)
    {
        GWatermarkDefinitions& definitions = m_button->definitions();
        // The steps are queued before the click, because handleMessage() returns only once the
        // sub-dialog has ended. The definitions are captured by reference, which holds as the
        // button lives beyond the call.
        kv::ui::scriptCall([&definitions, inside](HWND) { inside(definitions); });
        kv::ui::scriptCloseWith(end);
        return m_button->handleMessage(WM_COMMAND, MAKEWPARAM(kEditItem, BN_CLICKED), 0);
    }

    // Returning true for WM_INITDIALOG lets the system set the default focus; false for other
    // messages leaves them to the default handling.
    static INT_PTR procedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

    std::vector<uint8_t> m_template;
    HWND m_dialog = nullptr;
    std::unique_ptr<GWatermarkEditButton> m_button;
};

TEST_F(WatermarkEditButtonTest, OkStoresThePendingDefinitionAfterWhatWasSavedInside)
{
    select("Copy", 1);
    // "Keep" is saved inside the editor, while "Pending" only gets its text and name. Its place in
    // the list after the click is therefore the work of OK.
    auto inside = [](GWatermarkDefinitions& definitions) {
        definitions.setEditState(kTyped);
        definitions.setText(RWWString(u"Keep"));
        definitions.setName();
        definitions.save();
        definitions.setEditState(kNew);
        definitions.setText(RWWString(u"Pending"));
        definitions.setName();
    };
    EXPECT_EQ(click(inside, IDOK), 1);
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy", "Draft", "Keep", "Pending"}));
    EXPECT_EQ(selected(), "Pending");
    // New definitions keep the mode 1 that was selected before the click.
    EXPECT_EQ(read(eAttr_WatermarkPages), 1);
    EXPECT_EQ(m_button->definitions().editState(), kSelected);
    // OK without a pending definition stores nothing.
    EXPECT_EQ(click([](GWatermarkDefinitions&) {}, IDOK), 1);
    EXPECT_EQ(m_list->entries(), 6u);
}

TEST_F(WatermarkEditButtonTest, CancelSelectsTheRememberedNameAgain)
{
    select("Copy", 1);
    auto inside = [](GWatermarkDefinitions& definitions) {
        // Changes the stored selection while the editor is open, so the name that Cancel brings
        // back must have been remembered before the editor opened.
        definitions.selectName(RWWString(u"Draft"));
        definitions.setEditState(kSelected);
        // Deleting takes effect at once and Cancel does not undo it: "Draft" stays gone, whereas
        // the unsaved definition is dropped.
        definitions.deleteSelected();
        definitions.setEditState(kTyped);
        definitions.setText(RWWString(u"Unsaved"));
        definitions.setName();
    };
    EXPECT_EQ(click(inside, IDCANCEL), 1);
    EXPECT_EQ(names(), (std::vector<std::string> {"", "Confidential", "Copy"}));
    EXPECT_EQ(selected(), "Copy");
    EXPECT_EQ(m_button->definitions().editState(), kSelected);
    // With nothing remembered, the state is none.
    select("", 2);
    EXPECT_EQ(click([](GWatermarkDefinitions&) {}, IDCANCEL), 1);
    EXPECT_EQ(m_button->definitions().editState(), 0);
}

TEST_F(WatermarkEditButtonTest, TheButtonIsDisabledOnAReadOnlySheet)
{
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(m_dialog, kEditItem)));
    m_model->uiState().setValue(eAttr_UiReadOnlySheet, 1);
    // The flag alone does not change the control; the button reads it on a refresh.
    m_button->refresh(1);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_dialog, kEditItem)));
}

}  // namespace
