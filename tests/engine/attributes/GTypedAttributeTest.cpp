/*
 * Pins the limits and rules of the range, value, string and enumeration attributes. The range
 * tests push values over the bounds and expect them to be clamped. The enumeration tests share a
 * fixture with three string choices and follow the current choice through inserting, stepping,
 * removing, copying and storing. The rule behind them is that the current choice is one of the
 * enumeration's own children, or null when there are none.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "tests/engine/attributes/AttributeTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kv::test;

// The constructor repairs its arguments in turn: 10, 5, 0, 3 becomes a maximum raised to the
// minimum 10, a step of 1 and a value lifted to 10.
TEST(GRangeAttributeTest, ConstructionAndSettersClamp)
{
    const struct {
        int16_t minimum, maximum, step, value;
        int16_t wantMinimum, wantMaximum, wantStep, wantValue;
    } cases[] = {
        {10, 5, 0, 3, 10, 10, 1, 10},
        {0, 100, 5, -5, 0, 100, 5, 0},
        {0, 100, 5, 150, 0, 100, 5, 100},
        {-3, 3, 2, 1, -3, 3, 2, 1},
    };
    for (const auto& c : cases) {
        const GRangeAttribute range(c.minimum, c.maximum, c.step, c.value, 199);
        EXPECT_EQ(range.minimum(), c.wantMinimum);
        EXPECT_EQ(range.maximum(), c.wantMaximum);
        EXPECT_EQ(range.step(), c.wantStep);
        EXPECT_EQ(range.value(), c.wantValue);
    }

    GRangeAttribute range(0, 100, 30, 50, 199);
    range.setValue(-5);
    EXPECT_EQ(range.value(), 0);
    range.setValue(150);
    EXPECT_EQ(range.value(), 100);
    range.increment();
    EXPECT_EQ(range.value(), 100);
    range.setValue(20);
    // 20 - 30 would be -10, so the value stops at the minimum 0.
    range.decrement();
    EXPECT_EQ(range.value(), 0);

    // The bounds never cross; the value is left as it was.
    range.setValue(80);
    // The new maximum stops at the minimum 0 while the value stays 80, so after moving a bound the
    // value can lie outside the range until it is set again.
    range.setMaximum(-10);
    EXPECT_EQ(range.maximum(), 0);
    EXPECT_EQ(range.value(), 80);
    range.setMinimum(5);
    EXPECT_EQ(range.minimum(), 0);
    // The setter accepts the 0 that the constructor would have turned into 1.
    range.setStep(0);
    EXPECT_EQ(range.step(), 0);
    EXPECT_FALSE(range.contains(1));
}

// With 16-bit values 30000 + 30000 = 60000 does not fit, nor does -60000 on the way down; a sum
// cut to the type before the comparison would wrap to the other sign.
TEST(GRangeAttributeTest, AStepPastTheTypeClampsInsteadOfWrapping)
{
    GRangeAttribute range(-32768, 32767, 30000, 30000, 0);
    range.increment();
    EXPECT_EQ(range.value(), 32767);
    range.setValue(-30000);
    range.decrement();
    EXPECT_EQ(range.value(), -32768);
}

TEST(GValueAttributeTest, FlagsAndStringsKeepWhatTheyAreGiven)
{
    GValueAttribute value(0, 253);
    // Any nonzero flag is stored as 1, whereas setValue() takes a number.
    value.setFlag(7);
    EXPECT_EQ(value.value(), 1);
    EXPECT_TRUE(value.isSet());
    value.setChanged(0);
    value.setValue(2);
    EXPECT_EQ(value.isChanged(), 0);  // setters never touch the flag

    GStringAttribute text("old", 240);
    // A null text counts as an empty string, both in the setter and in the constructor.
    text.setValue(static_cast<const char*>(nullptr));
    EXPECT_EQ(text.value().length(), 0u);
    const GStringAttribute empty(static_cast<const char*>(nullptr), 240);
    EXPECT_TRUE(text.isEquivalent(&empty));
    const GStringAttribute a("PCL", 373);
    const GStringAttribute b(RWCString("PCL\0", 4), 373);
    EXPECT_FALSE(a.isEquivalent(&b));  // same bytes and length, or not equivalent
}

TEST(GValueAttributeTest, SendToVisitsTheClassHookAndOnlyEnumsClearTheirFlag)
{
    RecordingPeripheral peripheral;
    GValueAttribute value(1, 291);
    GStringAttribute text("x", 373);
    GRangeAttribute range(0, 9, 1, 1, 199);
    GEnumAttribute choice(189);
    // Only the range's key has a scripted answer, so the 3 below shows that sendTo() passes the
    // hook's status on to its caller.
    peripheral.answers = {{199, 3}};
    EXPECT_EQ(value.sendTo(&peripheral), 0);
    EXPECT_EQ(text.sendTo(&peripheral), 0);
    EXPECT_EQ(range.sendTo(&peripheral), 3);
    EXPECT_EQ(choice.sendTo(&peripheral), 0);
    EXPECT_EQ(peripheral.calls, (std::vector<std::string> {"value 291", "string 373", "range 199", "enum 189"}));
    EXPECT_EQ(value.isChanged(), 1);
    EXPECT_EQ(range.isChanged(), 1);
    EXPECT_EQ(choice.isChanged(), 0);
}

// The enumeration takes over the choices, and m_choices only keeps plain pointers to them. They
// are for comparing identity and are good for use only while the enumeration, or a test that
// removed one, still holds the object.
class GEnumAttributeTest : public ::testing::Test {
protected:
    GEnumAttributeTest()
    {
        for (const char* name : {"Letter", "A4", "Legal"}) {
            auto* choice = new GStringAttribute(name, 260);
            m_choices.push_back(choice);
            m_enum.insert(choice);
        }
    }
    GEnumAttribute m_enum {eAttr_MediaPool};
    std::vector<GStringAttribute*> m_choices;
};

// A choice is refused when its class is not that of the choices already held, or when an
// equivalent one is present. "A4" with key 260 is therefore a duplicate, while "A4" with key 261
// is not.
TEST_F(GEnumAttributeTest, InsertRefusesOtherClassesAndDuplicates)
{
    EXPECT_EQ(m_enum.choiceClassID(), 776);
    EXPECT_EQ(m_enum.current(), m_choices[0]);
    m_enum.insert(new GValueAttribute(1, 260));
    m_enum.insert(new GStringAttribute("A4", 260));
    EXPECT_EQ(m_enum.entries(), 3u);
    m_enum.insert(m_choices[1]);  // a choice it already holds stays held once
    EXPECT_EQ(m_enum.entries(), 3u);
    // Refusing an object must not destroy it when it is the held choice itself.
    EXPECT_EQ(m_enum.childAt(1), m_choices[1]);
    m_enum.insert(new GStringAttribute("A4", 261));  // another key is another choice
    EXPECT_EQ(m_enum.entries(), 4u);
    m_enum.clear();
    EXPECT_EQ(m_enum.current(), nullptr);
    // Clearing drops the choices and the current one but keeps the class they had to belong to.
    EXPECT_EQ(m_enum.choiceClassID(), 776);
}

TEST_F(GEnumAttributeTest, TheCurrentChoiceStaysAmongTheChoices)
{
    const GStringAttribute legal("Legal", 260);
    // The argument is only a pattern: the answer is the held choice equivalent to it, and null
    // leaves the current choice alone.
    EXPECT_EQ(m_enum.setCurrent(&legal), m_choices[2]);
    const GStringAttribute absent("B5", 260);
    EXPECT_EQ(m_enum.setCurrent(&absent), nullptr);
    EXPECT_EQ(m_enum.current(), m_choices[2]);

    m_enum.next();
    EXPECT_EQ(m_enum.current(), m_choices[2]);
    // Stepping stops at the ends and does not wrap: from index 2, three steps back go to 1, 0 and
    // 0 again.
    m_enum.previous();
    m_enum.previous();
    m_enum.previous();
    EXPECT_EQ(m_enum.current(), m_choices[0]);

    // Removing the current choice makes the first remaining one current.
    std::unique_ptr<MPersistentObject> removed(m_enum.remove(m_choices[0]));
    EXPECT_EQ(m_enum.current(), m_choices[1]);
    const GStringAttribute replacement("Tabloid", 260);
    EXPECT_EQ(m_enum.replace(m_choices[1], &replacement), 1);
    // Replacing the current choice makes the replacement current, so no pointer to the old one
    // stays behind.
    EXPECT_EQ(m_enum.current(), m_enum.childAt(0));
    std::unique_ptr<MPersistentObject> second(m_enum.removeByKey(260));
    std::unique_ptr<MPersistentObject> third(m_enum.removeByKey(260));
    EXPECT_EQ(m_enum.current(), nullptr);
    EXPECT_EQ(m_enum.entries(), 0u);
}

// The other enumeration has the same key and a new choice, a case in which a plain composite would
// append. The copy starts at index 0 while the original stands at index 1, so they are equivalent
// only after the copy takes one step.
TEST_F(GEnumAttributeTest, MergeDoesNothingAndDeepCopyMakesTheFirstChoiceCurrent)
{
    GEnumAttribute other(eAttr_MediaPool);
    other.insert(new GStringAttribute("Executive", 260));
    m_enum.merge(&other);
    EXPECT_EQ(m_enum.entries(), 3u);

    m_enum.next();
    std::unique_ptr<MPersistentObject> copy(m_enum.deepCopy());
    auto* choice = dynamic_cast<GEnumAttribute*>(copy.get());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->current(), choice->childAt(0));
    EXPECT_FALSE(choice->isEquivalent(&m_enum));  // the current choices differ
    choice->next();
    EXPECT_TRUE(choice->isEquivalent(&m_enum));
}

TEST_F(GEnumAttributeTest, TheRestoredCurrentChoiceIsTheRestoredChild)
{
    FileForm file;
    m_enum.next();
    m_enum.setSerialNumber(9);
    for (uint32_t i = 0; i < 3; ++i)
        m_enum.childAt(i)->setSerialNumber(10 + i);
    const std::string choices = object(776, attributePart(260, 10, 1) + u32(1) + text("Letter")) +
        object(776, attributePart(260, 11, 1) + u32(1) + text("A4")) +
        object(776, attributePart(260, 12, 1) + u32(1) + text("Legal"));
    const std::string bytes = file.save(&m_enum);
    // The enumeration is object 1 and its choices are 2, 3 and 4, so the current choice "A4" is
    // stored as reference(3). The class ID of the choices follows it.
    EXPECT_EQ(hex(bytes),
        hex(kFileMarker +
            object(764, attributePart(189, 9, 1) + u32(1) + u32(3) + choices + u32(1) + reference(3) + u16(776))));
    EXPECT_EQ(recursiveStoreSize(&m_enum), bytes.size());

    const auto restored = file.restore<GEnumAttribute>(bytes);
    ASSERT_NE(restored, nullptr);
    // Must be the same object as the child; a separate equal copy would break the rule that the
    // current choice is a child.
    EXPECT_EQ(restored->current(), restored->childAt(1));
    EXPECT_TRUE(restored->isEquivalent(&m_enum));

    // Without a current choice the nil reference is stored (12 bytes after
    // the composite part).
    GEnumAttribute empty(5);
    empty.setSerialNumber(4);
    const std::string none = file.save(&empty);
    EXPECT_EQ(hex(none),
        hex(kFileMarker + object(764, attributePart(5, 4, 1) + u32(1) + u32(0) + u32(1) + reference(0) + u16(0))));
    EXPECT_EQ(recursiveStoreSize(&empty), none.size());
}

TEST_F(GEnumAttributeTest, AStoredCurrentChoiceThatIsNotAChildFails)
{
    FileForm file;
    // Everything up to the current choice, with one child: the enumeration is object 1 and that
    // child is object 2, which leaves reference(2) as the valid one.
    const std::string head = attributePart(189, 9, 1) + u32(1) + u32(1) +
        object(776, attributePart(260, 10, 1) + u32(1) + text("A4")) + u32(1);
    const struct {
        const char* name;
        std::string current;
    } cases[] = {
        {"a new object", object(776, attributePart(260, 11, 1) + u32(1) + text("A5"))},
        {"the enumeration itself", reference(1)},
        {"an unknown number", reference(9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(file.restore(kFileMarker + object(764, head + c.current + u16(776)), &reason), nullptr);
        EXPECT_FALSE(reason.empty());
    }
    // The control case: the same head with a valid reference restores, so the failures above come
    // from the current choice alone.
    const auto ok = file.restore<GEnumAttribute>(kFileMarker + object(764, head + reference(2) + u16(776)));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->current(), ok->childAt(0));
}

}  // namespace
