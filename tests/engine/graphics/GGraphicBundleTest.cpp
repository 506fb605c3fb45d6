/*
 * Checks that a graphic bundle is a keyed attribute container whose named setters, getters and
 * takers are shortcuts to fixed keys. A setter stamps its key on the attribute and files it, a
 * getter searches by that key, and a taker removes the member and hands it to the caller.
 * Live-object counters on the test attributes show that ownership ends where it should, and
 * hand-built byte strings pin the stored form.
 */
#include "engine/graphics/GGraphicBundle.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/graphics/GState.h"
#include "tests/engine/attributes/AttributeTestSupport.h"
#include "tests/engine/graphics/TestGraphicAttributes.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace kv::test;

TEST(GGraphicBundleTest, MembersLiveUnderTheirKeys)
{
    {
        // The constructor argument does not become the key; the bundle answers the graphic state
        // key whatever is passed.
        GGraphicBundle bundle(12345);
        EXPECT_EQ(bundle.key(), eAttr_GraphicState);
        using Setter = void (GGraphicBundle::*)(GAttribute*);
        using Getter = GAttribute* (GGraphicBundle::*)() const;
        using Taker = GAttribute* (GGraphicBundle::*)();
        // Pointers to members let one loop drive the seven slots. The keys are written as plain
        // numbers so that a changed constant is caught here.
        const struct {
            const char* name;
            Setter set;
            Getter get;
            Taker take;
            int32_t key;
        } members[] = {
            {"brush", &GGraphicBundle::setBrush, &GGraphicBundle::brush, &GGraphicBundle::takeBrush, 154},
            {"cap", &GGraphicBundle::setCap, &GGraphicBundle::cap, &GGraphicBundle::takeCap, 166},
            {"clip", &GGraphicBundle::setClip, &GGraphicBundle::clip, &GGraphicBundle::takeClip, 177},
            {"fill mode", &GGraphicBundle::setFillMode, &GGraphicBundle::fillMode, &GGraphicBundle::takeFillMode, 182},
            {"join", &GGraphicBundle::setJoin, &GGraphicBundle::join, &GGraphicBundle::takeJoin, 172},
            {"pen", &GGraphicBundle::setPen, &GGraphicBundle::pen, &GGraphicBundle::takePen, 160},
            {"raster operation", &GGraphicBundle::setRasterOperation, &GGraphicBundle::rasterOperation,
                &GGraphicBundle::takeRasterOperation, 183},
        };
        for (const auto& m : members) {
            SCOPED_TRACE(m.name);
            // The pen starts with key 0, so the key read back below can come only from the setter.
            // One class serves for each slot because the key, not the class, separates them.
            auto* attribute = new TestPen(0, 1);
            (bundle.*m.set)(attribute);
            EXPECT_EQ(attribute->key(), m.key);
            EXPECT_EQ((bundle.*m.get)(), attribute);
        }
        EXPECT_EQ(bundle.entries(), 7u);
        for (const auto& m : members) {
            SCOPED_TRACE(m.name);
            // A taken member belongs to the caller, so the smart pointer deletes it at the end of
            // each pass. A second take then finds nothing and answers null.
            std::unique_ptr<GAttribute> taken((bundle.*m.take)());
            ASSERT_NE(taken, nullptr);
            EXPECT_EQ(taken->key(), m.key);
            EXPECT_EQ((bundle.*m.take)(), nullptr);
            EXPECT_EQ((bundle.*m.get)(), nullptr);
        }
        EXPECT_EQ(bundle.entries(), 0u);
    }
    EXPECT_EQ(TestPen::alive, 0);
}

// A getter searches as findByKey does, in pre-order: a member filed inside
// a sub-state ahead of the bundle's own member is the one answered.
TEST(GGraphicBundleTest, AGetterFindsAMemberInsideAnEarlierSubStateFirst)
{
    {
        GGraphicBundle bundle;
        bundle.setBrush(new TestBrush(0, 1));
        auto* sub = new GState(eAttr_PageState);
        auto* nested = new TestPen(eAttr_GraphicPen, 2);
        sub->insert(nested);
        bundle.insert(sub);
        EXPECT_EQ(bundle.pen(), nested);
        auto* own = new TestPen(0, 3);
        bundle.setPen(own);
        // The count covers direct children: the brush, the sub-state and the bundle's own pen. The
        // nested pen is not included.
        EXPECT_EQ(bundle.entries(), 3u);
        EXPECT_EQ(bundle.pen(), nested);
        EXPECT_EQ(bundle.pen(), bundle.findByKey(eAttr_GraphicPen));
        EXPECT_EQ(bundle.clip(), nullptr);
        // Removal hands the sub-state back, and deleting it also ends the nested pen, which leaves
        // the bundle's own pen as the first match.
        delete bundle.remove(sub);
        EXPECT_EQ(bundle.pen(), own);
    }
    EXPECT_EQ(TestPen::alive, 0);
    EXPECT_EQ(TestBrush::alive, 0);
}

TEST(GGraphicBundleTest, ATakenMemberStillSharedComesBackAsACopy)
{
    GGraphicBundle bundle;
    auto* pen = new TestPen(0, 4);
    bundle.setPen(pen);
    std::unique_ptr<GGraphicBundle> shared(static_cast<GGraphicBundle*>(bundle.copy()));
    std::unique_ptr<GAttribute> taken(bundle.takePen());
    // The copied bundle still holds the original pen, so the taker must hand out a separate object
    // that the caller can delete without harming the other holder.
    EXPECT_NE(taken.get(), pen);
    EXPECT_EQ(shared->pen(), pen);
    shared.reset();
    taken.reset();
    // The first bundle is still alive here, so a count of zero also shows that it kept no hold on
    // the pen it gave up.
    EXPECT_EQ(TestPen::alive, 0);
}

TEST(GGraphicBundleTest, StoredFormAndATrailingVersionThatIsNotChecked)
{
    FileForm file;
    GGraphicBundle bundle;
    bundle.setSerialNumber(3);
    auto* rop = new GValueAttribute(0xCC, 0);
    rop->setSerialNumber(4);
    bundle.setRasterOperation(rop);
    const std::string child = object(763, attributePart(183, 4, 1) + u32(1) + u16(0xCC));
    // Builds the expected file with a chosen final version word, so the same layout serves for the
    // saved form and for the altered one.
    const auto form = [&](uint32_t bundleVersion) {
        return kFileMarker +
            object(101, attributePart(244, 3, 1) + u32(1) + u32(1) + child + u32(1) + u32(bundleVersion));
    };
    const std::string bytes = file.save(&bundle);
    EXPECT_EQ(hex(bytes), hex(form(1)));
    EXPECT_EQ(recursiveStoreSize(&bundle), bytes.size());

    // Version 2 in the last word does not stop the restore: the raster operation is already read
    // by then, and the result equals the original.
    const auto restored = file.restore<GGraphicBundle>(form(2));
    ASSERT_NE(restored, nullptr);
    ASSERT_NE(restored->rasterOperation(), nullptr);
    EXPECT_TRUE(restored->isEquivalent(&bundle));
}

}  // namespace
