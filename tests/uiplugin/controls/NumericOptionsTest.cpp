// The grouped and numeric options on dialogs of their own: offsets in
// tenths with their default radio, whole numbers from a range or a list,
// the two groups of choice lists and boxes, the five switches and the
// resolution enhancement radios.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/foundation/MPersistentComposite.h"
#include "tests/uiplugin/controls/ControlDialogHarness.h"
#include "uiplugin/controls/GCustomOffsetControl.h"
#include "uiplugin/features/GCustomOffsetFeature.h"
#include "uiplugin/controls/GNumberEditControl.h"
#include "uiplugin/controls/GOption574Control.h"
#include "uiplugin/features/GOption574Feature.h"
#include "uiplugin/controls/GOption577Control.h"
#include "uiplugin/features/GOption577Feature.h"
#include "uiplugin/features/GOption925Feature.h"
#include "uiplugin/controls/GPostScriptOptionsControl.h"
#include "uiplugin/features/GPostScriptOptionsFeature.h"
#include "uiplugin/controls/GResolutionEnhancementControl.h"
#include "uiplugin/features/GResolutionEnhancementFeature.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Checks controls that turn typed text, spin steps, radios, boxes and lists into 16-bit settings.
// A test puts the starting settings in place, builds a small dialog, binds the control to it, acts
// on the dialog and reads both the stored value and what is shown. The settings come first because
// binding fills the windows from them, and one control even corrects a setting while it is bound.
// Tests that loop over cases bind a new dialog in each pass, and destroy the window and clear
// m_dialog before the next one. Offset parsing and formatting are checked as plain functions,
// without a dialog.
constexpr int kDefault = 200, kCustom = 201, kGroup1 = 202, kEdit1 = 203, kSpin1 = 204, kGroup2 = 205, kEdit2 = 206,
              kSpin2 = 207, kGroup3 = 208;
constexpr int kNumber = 300, kNumberSpin = 301;
constexpr int kOptionList = 401, kValueList = 403;
constexpr int kKindList = 501, kBox575 = 502, kBox576 = 503;
constexpr int kFirstSwitch = 600;
constexpr int kOn = 700, kOff = 701;

// The device's ranges of the two offsets.
constexpr int16_t kRange1Max = 2000, kRange1Step = 5, kRange1Value = 600;
// Both ranges are in tenths, like the stored offsets: 3600 shows as 360.0, 450 as 45.0, and a step
// of 10 is one whole unit.
constexpr int16_t kRange2Max = 3600, kRange2Step = 10, kRange2Value = 450;

// Adds to the harness the device's offer of the offsets, the dialogs that several tests share, and
// a way to set the resolution.
class NumericOptionsTest : public kv::test::ControlDialogHarness {
protected:
    MPersistentComposite& configuration()
    {
        // The cast is not checked at run time, so the configuration's node has to be an
        // MPersistentComposite.
        return *static_cast<MPersistentComposite*>(m_model->configurationAccess().node());
    }
    // The device's offer of the offsets and their ranges, each made or
    // removed.
    void offerOffsets(bool offered, bool ranges)
    {
        // Old nodes go first, so that a case in a loop does not inherit the offer or the ranges of
        // the one before it.
        for (const int32_t key : {eAttr_Key593, eAttr_Key590, eAttr_Key591})
            delete configuration().removeByKey(key);
        // The offer and the ranges are separate keys, so a test can have either one without the
        // other.
        if (offered) configuration().insert(new GValueAttribute(1, eAttr_Key593));
        if (ranges) {
            configuration().insert(new GRangeAttribute(0, kRange1Max, kRange1Step, kRange1Value, eAttr_Key590));
            configuration().insert(new GRangeAttribute(0, kRange2Max, kRange2Step, kRange2Value, eAttr_Key591));
        }
        // Starts with custom offsets of 10.0 and 20.0, values that differ from the defaults of
        // both ranges.
        put(eAttr_DefaultScreen, 0);
        put(eAttr_ScreenFrequency, 100);
        put(eAttr_ScreenAngle, 200);
    }

    // Call offerOffsets first: the control takes its state from the settings and the configuration
    // when it is bound.
    void bindOffsets()
    {
        kv::test::DialogBuilder dialog(u"Offsets", 240, 100, WS_POPUP);
        // WS_GROUP on the first radio and again on the first edit encloses the two radios in one
        // group, so checking one clears the other.
        dialog.add(kDefault, u"Button", u"Default", BS_AUTORADIOBUTTON | WS_GROUP, 8, 8, 80, 10)
            .add(kCustom, u"Button", u"Custom", BS_AUTORADIOBUTTON, 8, 20, 80, 10)
            .add(kGroup1, u"Static", u"First:", 0, 8, 34, 40, 10)
            .add(kEdit1, u"Edit", u"", WS_TABSTOP | WS_GROUP, 50, 34, 40, 12)
            .add(kSpin1, u"msctls_updown32", u"", 0, 92, 34, 10, 12)
            .add(kGroup2, u"Static", u"Second:", 0, 8, 50, 40, 10)
            .add(kEdit2, u"Edit", u"", WS_TABSTOP, 50, 50, 40, 12)
            .add(kSpin2, u"msctls_updown32", u"", 0, 92, 50, 10, 12)
            .add(kGroup3, u"Static", u"tenths", 0, 8, 66, 40, 10);
        static const GDialogControl::Item items[] = {{kDefault, 0}, {kCustom, 0}, {kGroup1, 0}, {kEdit1, 0},
            {kSpin1, 0}, {kGroup2, 0}, {kEdit2, 0}, {kSpin2, 0}, {kGroup3, 0}, {0, 0}};
        bind(dialog,
            std::make_unique<GCustomOffsetControl>(std::make_unique<GCustomOffsetFeature>(m_model.get()), items));
    }

    // The description starts with a mode. Mode 0 is followed by minimum, maximum and step, as in
    // {0, 5, 100, 10}; mode 1 by a count and that many values, as in {1, 4, 1, 2, 4, 8}.
    GNumberEditControl& bindNumber(std::vector<int16_t> description)
    {
        kv::test::DialogBuilder dialog(u"Number", 160, 40, WS_POPUP);
        dialog.add(kNumber, u"Edit", u"", WS_TABSTOP, 8, 8, 40, 12)
            .add(kNumberSpin, u"msctls_updown32", u"", 0, 50, 8, 10, 12);
        static const GDialogControl::Item items[] = {{kNumber, 0}, {kNumberSpin, 0}, {0, 0}};
        return bind(dialog,
            std::make_unique<GNumberEditControl>(
                std::make_unique<GOption925Feature>(m_model.get()), items, description));
    }

    // The resolution under key 249.
    void setResolution(int16_t x, int16_t y, int16_t bits)
    {
        // The access is moved down to the resolution node, so the three values land below it and
        // not at the top of the settings. A failed assertion leaves this helper but not the test
        // that called it.
        GSettingsAccess resolution = m_model->documentSettings();
        ASSERT_TRUE(resolution.descend(eAttr_Resolution));
        resolution.setValue(eAttr_XResolution, x);
        resolution.setValue(eAttr_YResolution, y);
        resolution.setValue(eAttr_BitsPerPixel, bits);
    }
};

TEST_F(NumericOptionsTest, OffsetsParseAsDigitsWithAtMostOneTenth)
{
    // The result is in tenths: "12.5" gives 125 and "125" gives 1250. A point may come first or
    // last, but not alone, and at most one digit may follow it. Signs, letters and spaces are
    // refused. The result is 64 bits wide, so a large number arrives whole and can be clamped
    // before it is stored in 16 bits.
    const struct {
        std::u16string text;
        std::optional<int64_t> tenths;
    } cases[] = {
        {u"12.5", 125},
        {u"125", 1250},
        {u"125.", 1250},
        {u".5", 5},
        {u"0", 0},
        {u"99999", 999990},
        {u"123456", 1234560},
        {u"1234.5", 12345},
        {u"99999999999999999999999", (int64_t {1} << 40) * 10},  // saturated, never wrapped
        {u"1.25", std::nullopt},
        {u"1.2.", std::nullopt},
        {u"12a", std::nullopt},
        {u"-5", std::nullopt},
        {u" 12.5", std::nullopt},
        {u"", std::nullopt},
        {u".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::platform::utf16ToUtf8(c.text));
        EXPECT_EQ(GCustomOffsetControl::parse(c.text), c.tenths);
    }
}

TEST_F(NumericOptionsTest, OffsetsFormatWithSpacesForLeadingZeros)
{
    // The part before the point is filled with spaces to three places, so 25 becomes two spaces
    // and "2.5". For 5 the zero before the point is blank too. Zero and negative values give a
    // plain "0.0", and 32767 simply takes a fourth place.
    const struct {
        int16_t tenths;
        std::u16string text;
    } cases[] = {
        {25, u"  2.5"},
        {5, u"   .5"},
        {1234, u"123.4"},
        {0, u"0.0"},
        {-7, u"0.0"},
        {10, u"  1.0"},
        {32767, u"3276.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tenths);
        EXPECT_EQ(GCustomOffsetControl::format(c.tenths), c.text);
    }
}

TEST_F(NumericOptionsTest, ATypedOffsetIsStoredClampedOrShownAgain)
{
    // Each case starts from 100, so text that is refused brings back " 10.0". "6554" is 65540
    // tenths, which cut to 16 bits would be 4, inside the range; clamping before narrowing gives
    // 2000 instead. Spaces are dropped before parsing, although the parser itself refuses them.
    const struct {
        const char* name;
        bool ranges;
        const char* typed;
        int16_t stored;
        const char* shown;
    } cases[] = {
        {"spaces are dropped", true, "1 2 . 5", 125, " 12.5"},
        {"two tenths digits", true, "1.25", 100, " 10.0"},
        {"a letter", true, "1x", 100, " 10.0"},
        {"above the range", true, "99999", kRange1Max, "200.0"},
        {"a wrap through 16 bits would land inside the range", true, "6554", kRange1Max, "200.0"},
        {"without a range, the widest value", false, "99999", 0x7FFF, "3276.7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        offerOffsets(true, c.ranges);
        bindOffsets();
        typeAndLeave(kEdit1, c.typed);
        EXPECT_EQ(read(eAttr_ScreenFrequency), c.stored);
        EXPECT_EQ(text(kEdit1), c.shown);
        // The second offset must keep its starting value when the first one is edited.
        EXPECT_EQ(read(eAttr_ScreenAngle), 200);
        // The next pass binds a dialog of its own. The pointer is cleared so that the destroyed
        // window is not used again.
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(NumericOptionsTest, TheDefaultRadioResetsBothOffsetsAndGreysTheEdits)
{
    offerOffsets(true, true);
    bindOffsets();
    EXPECT_EQ(checked(kCustom), BST_CHECKED);
    EXPECT_EQ(text(kEdit1), " 10.0");
    EXPECT_EQ(text(kEdit2), " 20.0");
    for (const int id : {kGroup1, kEdit1, kSpin1, kGroup2, kEdit2, kSpin2})
        EXPECT_TRUE(enabled(id)) << id;

    // Choosing the default sets the flag and also writes each range's own value, 600 and 450, over
    // the custom offsets.
    press(kDefault);
    EXPECT_EQ(read(eAttr_DefaultScreen), 1);
    EXPECT_EQ(read(eAttr_ScreenFrequency), kRange1Value);
    EXPECT_EQ(read(eAttr_ScreenAngle), kRange2Value);
    EXPECT_EQ(text(kEdit1), " 60.0");
    EXPECT_EQ(text(kEdit2), " 45.0");
    for (const int id : {kGroup1, kEdit1, kSpin1, kGroup2, kEdit2, kSpin2})
        EXPECT_FALSE(enabled(id)) << id;

    // Going back to custom clears the flag and makes the edits available again.
    press(kCustom);
    EXPECT_EQ(read(eAttr_DefaultScreen), 0);
    EXPECT_TRUE(enabled(kEdit2));
}

TEST_F(NumericOptionsTest, TheUpDownButtonsStepEachOffsetWithinItsRange)
{
    offerOffsets(true, true);
    // Half a step below the maximum, so that the step up further down has to be clamped.
    put(eAttr_ScreenAngle, kRange2Max - 5);
    bindOffsets();
    // For the offsets a delta of -1 steps up, from 100 to 105. The number edit tested below has it
    // the other way round.
    EXPECT_EQ(spin(kSpin1, -1), 1);
    EXPECT_EQ(read(eAttr_ScreenFrequency), 100 + kRange1Step);
    EXPECT_EQ(text(kEdit1), " 10.5");
    EXPECT_EQ(spin(kSpin1, 1), 1);
    // A delta of 0 counts as a step down. From 105 the delta of 1 leads to 100 and this one to 95,
    // which is 100 less one step.
    EXPECT_EQ(spin(kSpin1, 0), 1);
    EXPECT_EQ(read(eAttr_ScreenFrequency), 100 - kRange1Step);
    // 3595 plus 10 would be 3605, so the offset stops at 3600.
    spin(kSpin2, -1);
    EXPECT_EQ(read(eAttr_ScreenAngle), kRange2Max);
    // What was typed is taken before the step.
    type(kEdit1, "5.5");
    spin(kSpin1, -1);
    // 5.5 is taken as 55 and one step of 5 makes 60. A step from the old 95 would have given 100.
    EXPECT_EQ(read(eAttr_ScreenFrequency), 55 + kRange1Step);
}

TEST_F(NumericOptionsTest, WithoutTheDevicesOfferTheOffsetsAreHiddenAndNeverWritten)
{
    // The ranges are present and the offer is not, which shows that the offer alone decides
    // whether the windows are visible.
    offerOffsets(false, true);
    bindOffsets();
    for (const int id : {kDefault, kCustom, kGroup1, kEdit1, kSpin1, kGroup2, kEdit2, kSpin2, kGroup3})
        EXPECT_FALSE(visible(id)) << id;
    // Hidden windows still receive text and presses, so hiding them is not enough: the control
    // itself must refuse to write.
    typeAndLeave(kEdit1, "50");
    press(kDefault);
    EXPECT_EQ(read(eAttr_ScreenFrequency), 100);
    EXPECT_EQ(read(eAttr_DefaultScreen), 0);
}

TEST_F(NumericOptionsTest, AWholeNumberIsStoredAsTheAllowedValueAtOrBelowIt)
{
    // A range rounds to multiples of the step counted from zero, not from the minimum: 37 becomes
    // 30, not 35. The limits come afterwards, so 7 becomes 0 and then 5. Rounding goes towards
    // zero, so -3 with a step of 5 gives 0. Reversed limits are swapped. A list is put in order,
    // keeps at most 20 values, and uses the values it has when its count is too high.
    const struct {
        const char* name;
        std::vector<int16_t> description;
        const char* typed;
        int16_t stored;
    } cases[] = {
        {"a list, between values", {1, 4, 1, 2, 4, 8}, "7", 4},
        {"a list, below the first", {1, 4, 1, 2, 4, 8}, "0", 1},
        {"a list, above the last", {1, 4, 1, 2, 4, 8}, "100", 8},
        {"a list, not a number", {1, 4, 1, 2, 4, 8}, "abc", 1},
        {"a list given out of order", {1, 3, 8, 2, 4}, "5", 4},
        {"a range with a step", {0, 5, 100, 10}, "37", 30},
        {"a step below the minimum", {0, 5, 100, 10}, "7", 5},
        {"above the range", {0, 5, 100, 10}, "1000", 100},
        {"a negative number", {0, 5, 100, 10}, "-20", 5},
        {"far beyond 16 bits", {0, 5, 100, 10}, "9999999", 100},
        {"limits the wrong way round", {0, 100, 5, 10}, "64", 60},
        {"a negative minimum", {0, -10, 50, 5}, "-3", 0},
        {"step 0 reads as 1", {0, 0, 50, 0}, "37", 37},
        {"a list without values", {1, 0}, "7", 16},
        {"a list cut short", {1, 5, 2}, "7", 2},
        {"a list of more than 20 values",
            {1, 22, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, "22", 20},
        {"another mode", {3}, "500", 384},
        {"an empty description", {}, "17", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No case expects -1, so a value that was not written cannot pass for a right one.
        put(eAttr_Key925, -1);
        bindNumber(c.description);
        typeAndLeave(kNumber, c.typed);
        EXPECT_EQ(read(eAttr_Key925), c.stored);
        // The edit has to show the corrected value, not the text that was typed.
        EXPECT_EQ(text(kNumber), std::to_string(c.stored));
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(NumericOptionsTest, TheUpDownButtonStepsThroughTheAllowedValues)
{
    // Here a positive delta steps up. A stored value between two entries moves to the neighbour, 5
    // down to 4, while one beyond the list counts as its last entry, so 90 goes down from 8 to 4.
    // In a range the limits cut the step short: 95 up stops at 100, and 10 down stops at 5.
    const struct {
        const char* name;
        std::vector<int16_t> description;
        int16_t from;
        int delta;
        int16_t to;
    } cases[] = {
        {"a list, up", {1, 4, 1, 2, 4, 8}, 4, 1, 8},
        {"a list, down", {1, 4, 1, 2, 4, 8}, 4, -1, 2},
        {"a list, up at the last", {1, 4, 1, 2, 4, 8}, 8, 1, 8},
        {"a list, down at the first", {1, 4, 1, 2, 4, 8}, 1, -1, 1},
        {"a list, down from between values", {1, 4, 1, 2, 4, 8}, 5, -1, 4},
        {"a list, down from far above", {1, 4, 1, 2, 4, 8}, 90, -1, 4},
        {"a range, up", {0, 5, 100, 10}, 30, 1, 40},
        {"a range, down", {0, 5, 100, 10}, 30, -1, 20},
        {"a range, up at the top", {0, 5, 100, 10}, 95, 1, 100},
        {"a range, down at the bottom", {0, 5, 100, 10}, 10, -1, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put(eAttr_Key925, c.from);
        bindNumber(c.description);
        // The delta of each case is sent once, and the notification must return 1.
        EXPECT_EQ(spin(kNumberSpin, c.delta), 1);
        EXPECT_EQ(read(eAttr_Key925), c.to);
        EXPECT_EQ(text(kNumber), std::to_string(c.to));
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(NumericOptionsTest, TheUpDownButtonAndTheEditAreGivenTheirLimits)
{
    put(eAttr_Key925, 30);
    const GNumberEditControl& control = bindNumber({0, 5, 100, 10});
    EXPECT_EQ(control.minimum(), 5);
    // The message returns the upper limit in the low word and the lower limit in the high word,
    // hence 100 before 5.
    EXPECT_EQ(SendMessageW(item(kNumberSpin), UDM_GETRANGE, 0, 0), MAKELPARAM(100, 5));
    EXPECT_EQ(SendMessageW(item(kNumber), EM_GETLIMITTEXT, 0, 0), 7);
    EXPECT_EQ(text(kNumber), "30");
    // An emptied edit changes nothing.
    typeAndLeave(kNumber, "");
    EXPECT_EQ(read(eAttr_Key925), 30);
}

TEST_F(NumericOptionsTest, WithoutItsFirstStringTheOptionListHasTwoEntriesAndOption1IsSetAtOnce)
{
    // 2 has no entry in a list of two, so binding the control has to replace it.
    put(eAttr_PostScriptOption570, 2);
    put(eAttr_AlternateTextTable, 0);
    put(eAttr_PostScriptOption571, 2);
    kv::test::DialogBuilder dialog(u"Options", 200, 80, WS_POPUP);
    dialog.add(400, u"Static", u"Option:", 0, 8, 8, 40, 10)
        .add(kOptionList, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 50, 8, 100, 60)
        .add(402, u"Static", u"Value:", 0, 8, 30, 40, 10)
        .add(kValueList, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 50, 30, 100, 60);
    static const GDialogControl::Item items[] = {{400, 0}, {kOptionList, 0}, {402, 0}, {kValueList, 0}, {0, 0}};
    bind(dialog,
        std::make_unique<GPostScriptOptionsControl>(std::make_unique<GPostScriptOptionsFeature>(m_model.get()), items));

    // Read before any choice is made: binding alone has stored option 1, and the text table
    // setting with it.
    EXPECT_EQ(read(eAttr_PostScriptOption570), 1);
    EXPECT_EQ(read(eAttr_AlternateTextTable), 1);
    EXPECT_EQ(entries(kOptionList), (std::vector<std::string> {"Choice zero", "Choice one"}));
    EXPECT_EQ(selectedData(kOptionList), 1);
    // The entries are not in the order of their values. Value two comes second and value one last,
    // so position and data differ.
    EXPECT_EQ(entries(kValueList), (std::vector<std::string> {"Value zero", "Value two", "Value one"}));
    EXPECT_EQ(selectedData(kValueList), 2);

    choose(kOptionList, 0);
    EXPECT_EQ(read(eAttr_PostScriptOption570), 0);
    EXPECT_EQ(read(eAttr_AlternateTextTable), 0);
    // With no selection the option falls back to 1, and the text table setting follows it as it
    // does for a real choice.
    choose(kOptionList, -1);
    EXPECT_EQ(read(eAttr_PostScriptOption570), 1);
    EXPECT_EQ(read(eAttr_AlternateTextTable), 1);
    // The argument is a position, not a value: the third entry is "Value one", so 1 is stored.
    choose(kValueList, 2);
    EXPECT_EQ(read(eAttr_PostScriptOption571), 1);
    // Without a selection this list stores 0, unlike the option list above, which stores 1.
    choose(kValueList, -1);
    EXPECT_EQ(read(eAttr_PostScriptOption571), 0);
}

TEST_F(NumericOptionsTest, TheKindListAndItsTwoBoxesWriteTheirOwnKeys)
{
    // The two boxes start in opposite states, so a mix-up of their keys would show.
    put(eAttr_Key574, 1);
    put(eAttr_Key575, 1);
    put(eAttr_Key576, 0);
    kv::test::DialogBuilder dialog(u"Kinds", 200, 80, WS_POPUP);
    dialog.add(500, u"Static", u"Kind:", 0, 8, 8, 40, 10)
        .add(kKindList, u"ComboBox", u"", CBS_DROPDOWNLIST | WS_TABSTOP, 50, 8, 100, 60)
        .add(kBox575, u"Button", u"First", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 30, 80, 10)
        .add(kBox576, u"Button", u"Second", BS_AUTOCHECKBOX | WS_TABSTOP, 8, 42, 80, 10);
    static const GDialogControl::Item items[] = {{500, 0}, {kKindList, 0}, {kBox575, 0}, {kBox576, 0}, {0, 0}};
    bind(dialog, std::make_unique<GOption574Control>(std::make_unique<GOption574Feature>(m_model.get()), items));

    EXPECT_EQ(entries(kKindList), (std::vector<std::string> {"Kind zero", "Kind one"}));
    EXPECT_EQ(selectedData(kKindList), 1);
    EXPECT_EQ(checked(kBox575), BST_CHECKED);
    EXPECT_EQ(checked(kBox576), BST_UNCHECKED);

    // Each press must change the key of its own box and leave the other one as it was.
    press(kBox576);
    EXPECT_EQ(read(eAttr_Key576), 1);
    EXPECT_EQ(read(eAttr_Key575), 1);
    press(kBox575);
    EXPECT_EQ(read(eAttr_Key575), 0);
    // No selection stores kind 0, and the box pressed earlier keeps its value.
    choose(kKindList, -1);
    EXPECT_EQ(read(eAttr_Key574), 0);
    EXPECT_EQ(read(eAttr_Key576), 1);
}

TEST_F(NumericOptionsTest, FiveSwitchesAndAStateThatGreysOnlyTheMiddleOne)
{
    // In the order of the boxes, so the same index serves the key, the window and the expected
    // value.
    const int32_t keys[] = {eAttr_Key577, eAttr_Key578, eAttr_PjlEnabled, eAttr_Key580, eAttr_Key581};
    for (size_t i = 0; i < 5; ++i)
        put(keys[i], static_cast<int16_t>(i % 2 == 0 ? 1 : 0));
    put(eAttr_Key578, 2);  // shows unchecked: only 1 checks a box
    // State 1 disables the box at index 2, which still shows its stored value.
    m_model->uiState().setValue(eAttr_UiSwitchGroupState, 1);
    kv::test::DialogBuilder dialog(u"Switches", 200, 80, WS_POPUP);
    // The control is given a pointer into this vector, so the vector stays in scope until the last
    // use of the control, and it is filled completely before the pointer is taken.
    std::vector<GDialogControl::Item> items;
    for (int i = 0; i < 5; ++i) {
        // Three-state buttons, so that the indeterminate state can be set further down.
        dialog.add(static_cast<uint32_t>(kFirstSwitch + i), u"Button", u"Switch", BS_AUTO3STATE | WS_TABSTOP, 8,
            static_cast<int16_t>(8 + 12 * i), 80, 10);
        items.push_back({static_cast<uint32_t>(kFirstSwitch + i), 0});
    }
    items.push_back({0, 0});
    bind(dialog, std::make_unique<GOption577Control>(std::make_unique<GOption577Feature>(m_model.get()), items.data()));

    const UINT shown[] = {BST_CHECKED, BST_UNCHECKED, BST_CHECKED, BST_UNCHECKED, BST_CHECKED};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(checked(kFirstSwitch + i), shown[i]) << i;
        EXPECT_EQ(enabled(kFirstSwitch + i), i != 2) << i;
    }
    // An indeterminate box counts as on.
    CheckDlgButton(m_dialog, kFirstSwitch + 1, BST_INDETERMINATE);
    // CheckDlgButton changes the box without sending a click to the dialog, so onCommand is called
    // by hand afterwards.
    CheckDlgButton(m_dialog, kFirstSwitch + 4, BST_UNCHECKED);
    m_control->onCommand();
    // One command stores all the boxes: the indeterminate one as 1, the cleared last one as 0. The
    // disabled middle one keeps its 1.
    const int16_t stored[] = {1, 1, 1, 0, 0};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(read(keys[i]), stored[i]) << i;

    m_model->uiState().setValue(eAttr_UiSwitchGroupState, 0);
    // The changed state reaches the window through a refresh; the control need not be bound again.
    m_control->refresh(0);
    EXPECT_TRUE(enabled(kFirstSwitch + 2));
}

TEST_F(NumericOptionsTest, ResolutionEnhancementShowsOffAt1200DotsPerInch)
{
    // Off is shown when both directions are 1200, whatever the bits and the stored level. 1200 by
    // 600 does not count as such and shows the stored 4 as on. Below that, 4 is the one level
    // tried that shows as on; 2 shows as off, just like 0.
    const struct {
        const char* name;
        int16_t x, y, bits;
        int16_t stored;
        int shown;
    } cases[] = {
        {"1200 dpi with enhancement stored", 1200, 1200, 1, 4, kOff},
        {"1200 dpi at 2 bits", 1200, 1200, 2, 4, kOff},
        {"600 dpi with enhancement", 600, 600, 1, 4, kOn},
        {"600 dpi without", 600, 600, 1, 0, kOff},
        {"600 dpi, another level", 600, 600, 1, 2, kOff},
        {"300 dpi with enhancement", 300, 300, 1, 4, kOn},
        {"1200 by 600", 1200, 600, 1, 4, kOn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Resolution and level are set before the control is bound, because the radios are checked
        // from them at that point.
        setResolution(c.x, c.y, c.bits);
        put(eAttr_ResolutionEnhancement, c.stored);
        kv::test::DialogBuilder dialog(u"Enhancement", 120, 40, WS_POPUP);
        dialog.add(kOn, u"Button", u"On", BS_AUTORADIOBUTTON | WS_GROUP, 8, 8, 60, 10)
            .add(kOff, u"Button", u"Off", BS_AUTORADIOBUTTON, 8, 20, 60, 10);
        static const GDialogControl::Item items[] = {{kOn, 0}, {kOff, 0}, {0, 0}};
        bind(dialog,
            std::make_unique<GResolutionEnhancementControl>(
                std::make_unique<GResolutionEnhancementFeature>(m_model.get()), items));
        EXPECT_EQ(checked(c.shown), BST_CHECKED);
        // The other radio is tested as well, so that two checked buttons would not pass.
        EXPECT_EQ(checked(c.shown == kOn ? kOff : kOn), BST_UNCHECKED);
        DestroyWindow(m_dialog);
        m_dialog = nullptr;
    }
}

TEST_F(NumericOptionsTest, TheResolutionEnhancementRadiosWriteFourOrZero)
{
    // At 600 by 600 the radios follow the stored level, so off is shown here because of the 0 and
    // not because of the resolution.
    setResolution(600, 600, 1);
    put(eAttr_ResolutionEnhancement, 0);
    kv::test::DialogBuilder dialog(u"Enhancement", 120, 40, WS_POPUP);
    dialog.add(kOn, u"Button", u"On", BS_AUTORADIOBUTTON | WS_GROUP, 8, 8, 60, 10)
        .add(kOff, u"Button", u"Off", BS_AUTORADIOBUTTON, 8, 20, 60, 10);
    static const GDialogControl::Item items[] = {{kOn, 0}, {kOff, 0}, {0, 0}};
    bind(dialog,
        std::make_unique<GResolutionEnhancementControl>(
            std::make_unique<GResolutionEnhancementFeature>(m_model.get()), items));
    press(kOn);
    EXPECT_EQ(read(eAttr_ResolutionEnhancement), 4);
    press(kOff);
    EXPECT_EQ(read(eAttr_ResolutionEnhancement), 0);
}

}  // namespace
