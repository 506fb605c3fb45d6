/*
 * Exercises the four clip attributes: dispatch to a peripheral, defaults, stored bytes, restoring,
 * bounds, equivalence, copying and insertion into a state. The clips share the two modes, region
 * and rule, and one family class id, which is why a state lets one kind of clip replace another
 * under the same key. Stored forms are built by hand from small byte helpers and compared with
 * what the clips write, or fed back to restore them. Path ownership is followed through a
 * live-instance counter in a test path class.
 */
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GCommand.h"
#include "engine/device/GPeripheral.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToRectangle.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWBoundsErr.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/graphics/StoredFormCheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace kv::test;

// Records which visit method a clip chose. The return value 9 lets a test see that sendTo passes
// the hook's result back to its caller.
class ClipHookPeripheral : public GPeripheral {
public:
    ClipHookPeripheral* newSpecies() const override { return new ClipHookPeripheral; }
    ClipHookPeripheral* copy() const override { return new ClipHookPeripheral(*this); }
    uint16_t sendTo(GVisitor*) override { return 0; }
    int32_t capabilities() const override { return 0; }
    uint16_t visitClipToPage(GClipToPage*) override { return note("page"); }
    uint16_t visitClipToPath(GClipToPath*) override { return note("path"); }
    uint16_t visitClipToRectangle(GClipToRectangle*) override { return note("list"); }
    uint16_t visitClipToSingleRectangle(GClipToSingleRectangle*) override { return note("single"); }
    std::vector<std::string> calls;

private:
    uint16_t note(const char* hook)
    {
        calls.push_back(hook);
        return 9;
    }
};

// A stand-in for the path graphic: a command of class 603 whose value
// decides equivalence, counting live instances.
class ClipTestPath : public GCommand {
public:
    explicit ClipTestPath(int value = 0) : m_value(value) { ++alive; }
    // Copies must count too, since the destructor decrements for every instance; otherwise the
    // counter would drift below its starting value.
    ClipTestPath(const ClipTestPath& other) : GCommand(other), m_value(other.m_value) { ++alive; }
    ~ClipTestPath() override { --alive; }
    ClipTestPath* newSpecies() const override { return new ClipTestPath; }
    ClipTestPath* copy() const override { return new ClipTestPath(*this); }
    RWClassID isA() const override { return ClassID::GPathGraphic; }
    bool isKindOf(RWClassID id) const override { return id == ClassID::GPathGraphic || GCommand::isKindOf(id); }
    // Compares the value alone, not the attributes of the base command. A null or differently
    // typed argument makes the cast yield null and so gives false.
    bool isEquivalent(const MPersistentObject* other) const override
    {
        const auto* that = dynamic_cast<const ClipTestPath*>(other);
        return that != nullptr && that->m_value == m_value;
    }
    uint16_t accept(GVisitor*) override { return 0; }
    // Shared by all tests in the process, so a test should compare it with a value taken at its
    // own start rather than with zero.
    static inline int alive = 0;

private:
    int m_value;
};

// Takes rule before region, following the stored order. The clip constructors take region first,
// so a clip built with modes 1, 0 is described here with 0, 1.
std::string clipPart(int32_t key, uint32_t serial, int32_t rule, int32_t region)
{
    // Attribute part, the graphic attribute's version, the clip's version
    // and its two modes.
    return attributePart(key, serial, 1) + u32(1) + u32(1) + u32(static_cast<uint32_t>(rule)) +
        u32(static_cast<uint32_t>(region));
}

// Coordinates are signed 16-bit values; the cast keeps their bit pattern, so -2 is stored as
// 0xFFFE.
std::string rect(int16_t l, int16_t t, int16_t r, int16_t b)
{
    return u16(static_cast<uint16_t>(l)) + u16(static_cast<uint16_t>(t)) + u16(static_cast<uint16_t>(r)) +
        u16(static_cast<uint16_t>(b));
}

// Hands back the same pointer, so a factory lambda can create an object and number it in one
// expression. Ownership stays with the caller.
template <class T>
T* withSerial(T* object, uint32_t serial)
{
    object->setSerialNumber(serial);
    return object;
}

TEST(ClipTest, EachClipCallsItsHookAndSharesOneFamily)
{
    ClipHookPeripheral peripheral;
    GClipToPage page;
    GClipToPath path;
    GClipToRectangle list;
    GClipToSingleRectangle single;
    struct Case {
        GClip* clip;
        const char* hook;
        RWClassID id;
    };
    for (const Case& c : {Case {&page, "page", 503}, Case {&path, "path", 502}, Case {&list, "list", 501},
             Case {&single, "single", 504}}) {
        peripheral.calls.clear();
        EXPECT_EQ(c.clip->sendTo(&peripheral), 9);
        EXPECT_EQ(peripheral.calls, std::vector<std::string> {c.hook});
        EXPECT_EQ(c.clip->isA(), c.id);
        // The family id 756 is the same for the four clips, while isA tells them apart.
        EXPECT_EQ(c.clip->classID(), 756);
        for (RWClassID kind : {c.id, RWClassID {756}, RWClassID {754}, RWClassID {753}, RWClassID {751}})
            EXPECT_TRUE(c.clip->isKindOf(kind)) << c.id << " " << kind;
        // 752 lies between ids that do match, so this catches a kind check written as a range.
        EXPECT_FALSE(c.clip->isKindOf(752));
    }
}

TEST(ClipTest, ConstructionDefaults)
{
    const GClipToPage page;
    // The page clip has its own defaults, key 177, region 0 and rule 1. The other three start with
    // key 0 and both modes at 2.
    EXPECT_EQ(page.key(), 177);
    EXPECT_EQ(page.clipRegion(), 0);
    EXPECT_EQ(page.clipRule(), 1);
    EXPECT_EQ(GClipToPage(12).key(), 12);
    EXPECT_EQ(GClipToPage(12).clipRule(), 1);

    const GClipToPath path;
    const GClipToRectangle list;
    const GClipToSingleRectangle single;
    for (const GClip* clip : std::initializer_list<const GClip*> {&path, &list, &single}) {
        EXPECT_EQ(clip->key(), 0) << clip->isA();
        EXPECT_EQ(clip->clipRegion(), 2) << clip->isA();
        EXPECT_EQ(clip->clipRule(), 2) << clip->isA();
        EXPECT_TRUE(clip->isChanged());
    }
    EXPECT_EQ(path.path(), nullptr);
    EXPECT_EQ(list.rectangleCount(), 0u);
    EXPECT_EQ(*single.rectangle(), GRect(0, 0, 0, 0));
    EXPECT_EQ(single.rectangleCount(), 1);

    // newSpecies makes the default of each class.
    std::unique_ptr<MPersistentObject> fresh(page.newSpecies());
    EXPECT_EQ(fresh->key(), 177);

    GClipToSingleRectangle modes;
    // Each setter's result here equals the value passed in, so the 0 from the next call is not a
    // failure code.
    EXPECT_EQ(modes.setClipRegion(1), 1);
    EXPECT_EQ(modes.setClipRule(0), 0);
    EXPECT_EQ(modes.clipRegion(), 1);
    EXPECT_EQ(modes.clipRule(), 0);
}

TEST(ClipTest, StoredFormsByteForByte)
{
    struct Case {
        const char* name;
        std::function<MPersistentObject*()> make;
        uint16_t classID;
        std::string body;
    };
    // After the shared clip part comes a version word of the concrete class and then its data:
    // nothing for a page, a reference for a path (0 when there is none), four coordinates for a
    // single rectangle, and a count followed by the rectangles for a list.
    const std::vector<Case> cases = {
        {"page", [] { return withSerial(new GClipToPage, 5); }, 503, clipPart(177, 5, 1, 0) + u32(1)},
        {"path without a path", [] { return withSerial(new GClipToPath(nullptr, 1, 0, 177), 6); }, 502,
            clipPart(177, 6, 0, 1) + u32(1) + reference(0)},
        {"single rectangle", [] { return withSerial(new GClipToSingleRectangle(GRect(1, -2, 300, 4), 1, 0, 177), 7); },
            504, clipPart(177, 7, 0, 1) + u32(1) + rect(1, -2, 300, 4)},
        {"rectangle list",
            [] {
                return withSerial(
                    new GClipToRectangle(std::vector<GRect> {{0, 0, 10, 10}, {5, -3, 20, 8}}, 0, 1, 177), 8);
            },
            501, clipPart(177, 8, 1, 0) + u32(1) + u32(2) + rect(0, 0, 10, 10) + rect(5, -3, 20, 8)},
        {"empty rectangle list", [] { return withSerial(new GClipToRectangle, 9); }, 501,
            clipPart(0, 9, 2, 2) + u32(1) + u32(0)},
    };
    FileForm form;
    for (const Case& c : cases) {
        // The factory returns a new object, which this pointer releases after each case.
        const std::unique_ptr<MPersistentObject> stored(c.make());
        expectStoredForm(form, *stored, c.classID, c.body, c.name);
    }
}

TEST(ClipTest, RestoringStopsAtAnotherVersionAndSurvivesShortData)
{
    FileForm form;
    // The single rectangle's own version word is 2: the rectangle stays as
    // constructed, the modes are read.
    const std::string stopped = kFileMarker + object(504, clipPart(0, 1, 0, 1) + u32(2) + rect(1, 2, 3, 4));
    const auto single = form.restore<GClipToSingleRectangle>(stopped);
    ASSERT_NE(single, nullptr);
    // The coordinates 1, 2, 3, 4 are present in the data but must not be applied, because the
    // version word before them is not the expected one.
    EXPECT_EQ(*single->rectangle(), GRect(0, 0, 0, 0));
    EXPECT_EQ(single->clipRule(), 0);
    EXPECT_EQ(single->clipRegion(), 1);

    // The page clip reads its version word and ignores it.
    const auto page = form.restore<GClipToPage>(kFileMarker + object(503, clipPart(177, 1, 1, 0) + u32(7)));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->clipRule(), 1);

    // A list that claims a million rectangles but holds one: the restore
    // fails cleanly, reading nothing past the data.
    const std::string shortList =
        kFileMarker + object(501, clipPart(0, 1, 0, 0) + u32(1) + u32(1000000) + rect(1, 1, 2, 2));
    std::string reason;
    const auto list = form.restore<GClipToRectangle>(shortList, &reason);
    // Either outcome is accepted: no object, or a list holding at most the one rectangle that the
    // data contains. The claimed count must not be taken as the size.
    if (list != nullptr) {
        EXPECT_LE(list->rectangleCount(), 1u);
    }

    // A path clip whose path reference holds another class keeps no path.
    const std::string notAPath = kFileMarker +
        object(502, clipPart(0, 1, 0, 0) + u32(1) + object(102, attributePart(0, 2, 1) + u32(1) + u32(1) + u32(1)));
    const auto path = form.restore<GClipToPath>(notAPath);
    // The restore may also give up on the whole clip; what must not happen is an object of class
    // 102 being handed out as a path.
    if (path != nullptr) {
        EXPECT_EQ(path->path(), nullptr);
    }
}

TEST(ClipTest, RectangleListBoundsAndIndexing)
{
    const GClipToRectangle list(std::vector<GRect> {{0, 0, 10, 10}, {5, -3, 20, 8}}, 0, 1, 177);
    GRect box(1, 1, 1, 1);
    EXPECT_EQ(list.boundingBox(box), 1);
    // The box is the union: left min(0, 5) = 0, top min(0, -3) = -3, right max(10, 20) = 20,
    // bottom max(10, 8) = 10.
    EXPECT_EQ(box, GRect(0, -3, 20, 10));

    GRect at(7, 7, 7, 7);
    // Indexes start at zero, so 1 is the second rectangle. Index 3 lies past the end and
    // overwrites the output with an empty rectangle instead of leaving the previous result in it.
    list.rectangleAt(1, at);
    EXPECT_EQ(at, GRect(5, -3, 20, 8));
    list.rectangleAt(3, at);
    EXPECT_EQ(at, GRect(0, 0, 0, 0));

    const GClipToRectangle empty;
    // An empty list has no rectangle to start the union from, and it throws rather than returning
    // 0.
    EXPECT_THROW((void)empty.boundingBox(box), RWBoundsErr);

    const GClipToRectangle one(GRect(-5, 2, 4, 9), 1, 0, 3);
    EXPECT_EQ(one.rectangleCount(), 1u);
    EXPECT_EQ(one.boundingBox(box), 1);
    EXPECT_EQ(box, GRect(-5, 2, 4, 9));

    GClipToSingleRectangle single(GRect(3, 4, 5, 6), 0, 0, 0);
    EXPECT_EQ(single.boundingBox(box), 1);
    EXPECT_EQ(box, GRect(3, 4, 5, 6));
    single.setRectangle(GRect(-1, -1, 1, 1));
    EXPECT_EQ(*single.rectangle(), GRect(-1, -1, 1, 1));

    box = GRect(8, 8, 8, 8);
    // Page and path clips report 0 for no box and leave the caller's rectangle untouched, so
    // callers must test the result before using it.
    EXPECT_EQ(GClipToPage().boundingBox(box), 0);
    EXPECT_EQ(GClipToPath().boundingBox(box), 0);
    EXPECT_EQ(box, GRect(8, 8, 8, 8));
}

TEST(ClipTest, Equivalence)
{
    const GRect a(0, 0, 10, 10);
    const GRect b(5, -3, 20, 8);
    const GClipToRectangle ab(std::vector<GRect> {a, b}, 0, 1, 177);
    const GClipToRectangle ba(std::vector<GRect> {b, a}, 0, 1, 177);
    // Order counts: the same two rectangles swapped are not equivalent, although they cover the
    // same area.
    EXPECT_FALSE(ab.isEquivalent(&ba));
    EXPECT_TRUE(ab.isEquivalent(&ab));

    struct Case {
        const char* name;
        GClipToSingleRectangle other;
        bool equivalent;
    };
    // Each row below differs from this clip in at most one property, so a failure names the
    // comparison that is missing.
    const GClipToSingleRectangle single(a, 0, 1, 177);
    for (const Case& c : {Case {"equal", GClipToSingleRectangle(a, 0, 1, 177), true},
             Case {"other key", GClipToSingleRectangle(a, 0, 1, 0), false},
             Case {"other region", GClipToSingleRectangle(a, 1, 1, 177), false},
             Case {"other rule", GClipToSingleRectangle(a, 0, 0, 177), false},
             Case {"other bottom", GClipToSingleRectangle(GRect(0, 0, 10, 11), 0, 1, 177), false}})
        EXPECT_EQ(single.isEquivalent(&c.other), c.equivalent) << c.name;

    // The same one rectangle in a list is another class.
    const GClipToRectangle listOfOne(a, 0, 1, 177);
    // Checked from both sides, since each class has its own comparison and the result should be
    // symmetric.
    EXPECT_FALSE(single.isEquivalent(&listOfOne));
    EXPECT_FALSE(listOfOne.isEquivalent(&single));

    const GClipToPath none1(nullptr, 0, 1, 4);
    const GClipToPath none2(nullptr, 0, 1, 4);
    EXPECT_TRUE(none1.isEquivalent(&none2));
    // This clip and the next hold separate path objects of equal value, so equivalence has to
    // compare the paths themselves and not their addresses.
    const GClipToPath withPath(new ClipTestPath(1), 0, 1, 4);
    const GClipToPath samePath(new ClipTestPath(1), 0, 1, 4);
    const GClipToPath otherPath(new ClipTestPath(2), 0, 1, 4);
    EXPECT_FALSE(none1.isEquivalent(&withPath));
    EXPECT_FALSE(withPath.isEquivalent(&none1));
    EXPECT_TRUE(withPath.isEquivalent(&samePath));
    EXPECT_FALSE(withPath.isEquivalent(&otherPath));
}

TEST(ClipTest, CopiesKeepModesAndOwnTheirPath)
{
    GClipToRectangle list(std::vector<GRect> {{1, 2, 3, 4}}, 1, 0, 177);
    list.setSerialNumber(41);
    list.setChanged(0);
    const GClipToRectangle copy(list);
    EXPECT_EQ(copy.key(), 177);
    EXPECT_EQ(copy.clipRegion(), 1);
    EXPECT_EQ(copy.clipRule(), 0);
    // A copy carries over the serial number and the cleared changed flag as well as the modes; it
    // does not count as a fresh, changed attribute.
    EXPECT_EQ(copy.serialNumber(), 41u);
    EXPECT_FALSE(copy.isChanged());
    EXPECT_TRUE(copy.isEquivalent(&list));
    std::unique_ptr<MPersistentObject> viaCopy(list.copy());
    EXPECT_TRUE(viaCopy->isEquivalent(&list));

    const int before = ClipTestPath::alive;
    {
        auto* path = new ClipTestPath(5);
        // The clip takes over the path, so the test never deletes it.
        GClipToPath clip(path, 0, 1, 177);
        GClipToPath copied(clip);
        ASSERT_NE(copied.path(), nullptr);
        EXPECT_NE(copied.path(), path);
        EXPECT_TRUE(copied.isEquivalent(&clip));
        // One path belongs to the original and one to its copy. A shared pointer would leave the
        // count at one more than before and be deleted twice.
        EXPECT_EQ(ClipTestPath::alive, before + 2);

        GClipToPath assigned(new ClipTestPath(6), 1, 0, 0);
        assigned = clip;  // deletes its own path first
        // The third path was value 6 and is now a copy of value 5. The count stays at three
        // because one was deleted and one created; a leak would make it four.
        EXPECT_EQ(ClipTestPath::alive, before + 3);
        EXPECT_TRUE(assigned.isEquivalent(&clip));
        GClipToPath& alias = assigned;
        // Self-assignment must be caught before the old path is deleted, or the copy would read a
        // destroyed object.
        assigned = alias;
        EXPECT_EQ(ClipTestPath::alive, before + 3);
        GClipToPath none;
        // Assigning from a clip without a path has to drop the old one, which takes the count from
        // three to two.
        assigned = none;
        EXPECT_EQ(assigned.path(), nullptr);
        EXPECT_EQ(ClipTestPath::alive, before + 2);
    }
    EXPECT_EQ(ClipTestPath::alive, before);
}

TEST(ClipTest, AStateHoldsOneClipPerKey)
{
    GState state;
    auto* first = new GClipToSingleRectangle(GRect(0, 0, 5, 5), 0, 1, 177);
    state.insert(first);
    // Clearing the flag makes it visible whether the next insert touches the stored clip. An
    // equivalent clip under the same key must leave the first object in place and unchanged.
    first->setChanged(0);
    state.insert(new GClipToSingleRectangle(GRect(0, 0, 5, 5), 0, 1, 177));
    ASSERT_EQ(state.entries(), 1u);
    EXPECT_EQ(state.childAt(0), first);
    EXPECT_FALSE(first->isChanged());

    // The same rectangle and key but another class, so it is not equivalent and replaces the
    // single rectangle.
    auto* list = new GClipToRectangle(GRect(0, 0, 5, 5), 0, 1, 177);
    state.insert(list);
    ASSERT_EQ(state.entries(), 1u);
    EXPECT_EQ(state.childAt(0), list);

    // The default page clip also has key 177 and so takes the same slot.
    state.insert(new GClipToPage);
    ASSERT_EQ(state.entries(), 1u);
    EXPECT_EQ(state.childAt(0)->isA(), 503);

    // Another key gets a slot of its own. The fill mode after it shares key 177 with the page clip
    // yet is added as a third entry, so the key alone does not decide what is replaced.
    state.insert(new GClipToPage(0));
    EXPECT_EQ(state.entries(), 2u);
    state.insert(new GFillMode(1, 177));
    EXPECT_EQ(state.entries(), 3u);
}

}  // namespace
