// The print-quality presets: two ready presets in the printer's
// configuration and a custom one in the document, copied in, stored and
// matched pair by pair under the configuration's conditions.
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "tests/uiplugin/QualityPresets.h"
#include "tests/uiplugin/SheetHarness.h"
#include "uiplugin/features/GQualityPresetFeature.h"
#include "uiplugin/sheet/UiStateKeys.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>

namespace {

using kv::test::dropAllKeys;
using kv::test::kCustomPreset;
using kv::test::kFirstReadyPreset;
using kv::test::kPresetKeyPairs;
using kv::test::kSecondReadyPreset;

constexpr int16_t kUnset = 99;  // a document value no preset holds
// Handed to the read helpers as the fallback, so a pair that is not there can be told from one
// that still holds kUnset.
constexpr int32_t kAbsent = -12345;

// Each preset is built from a base number, and pair i holds base + i: 10 and 40 for the two ready
// presets in the configuration, 70 for the custom one in the document settings. A value read back
// therefore tells both its preset and its pair. The document starts at kUnset in every pair, so an
// untouched pair is visible too. Tests change the configuration's condition keys or single pairs,
// then copy, store or match through a GQualityPresetFeature on the same model.
class QualityPresetFeatureTest : public kv::test::SheetHarness {
protected:
    void SetUp() override
    {
        SheetHarness::SetUp();
        if (HasFatalFailure()) return;
        m_configuration = m_model->configurationAccess().node();
        ASSERT_NE(m_configuration, nullptr);
        // All condition keys are present and the screen switch is on, so no pair is held back
        // until a test takes a condition away.
        configure({593, 402, 245, 703, 705, 702, 704, 404}, 1);
        // Presets that came with the model are dropped first; otherwise a lookup by key could find
        // one of those instead of the one inserted below.
        for (int32_t key : {kFirstReadyPreset, kSecondReadyPreset})
            dropAllKeys(m_configuration, key);
        dropAllKeys(m_settings, kCustomPreset);
        m_configuration->insert(kv::test::makeQualityPreset(kFirstReadyPreset, 10));
        m_configuration->insert(kv::test::makeQualityPreset(kSecondReadyPreset, 40));
        m_settings->insert(kv::test::makeQualityPreset(kCustomPreset, 70));
        fillDocument([](size_t) { return kUnset; });
    }

    // The configuration's top level holds exactly the listed condition keys,
    // 593 with the given value.
    void configure(std::initializer_list<int32_t> present, int16_t screenSwitch)
    {
        // Old condition keys go first, so a second call replaces the set instead of adding to it.
        // An empty list leaves none of them, and the screen switch is then not written at all.
        for (int32_t key : kv::test::kPresetConditionKeys)
            dropAllKeys(m_configuration, key);
        for (int32_t key : present)
            m_configuration->insert(new GValueAttribute(key == 593 ? screenSwitch : 1, key));
    }

    void setDocument(size_t i, int16_t value) { kv::test::setPresetPairValue(*m_settings, i, value); }

    template <class F>
    void fillDocument(F valueOf)
    {
        for (size_t i = 0; i < std::size(kPresetKeyPairs); ++i)
            setDocument(i, valueOf(i));
    }

    // The document as the preset with that base, the dither pairs included.
    void documentAsPreset(int16_t base)
    {
        fillDocument([base](size_t i) { return static_cast<int16_t>(base + i); });
    }

    int32_t documentValue(size_t i) { return kv::test::presetPairValue(*m_model, i, kAbsent); }
    int32_t customValue(size_t i) { return kv::test::customPresetValue(*m_model, i, kAbsent); }

    // A key outside the table gives the table's size, which is no valid index, so callers pass
    // only document keys that the table lists.
    static size_t pairOf(int32_t documentKey)
    {
        for (size_t i = 0; i < std::size(kPresetKeyPairs); ++i)
            if (kPresetKeyPairs[i].document == documentKey) return i;
        return std::size(kPresetKeyPairs);
    }

    // Points into the model's configuration tree; the fixture only borrows it.
    MPersistentObject* m_configuration = nullptr;
};

TEST_F(QualityPresetFeatureTest, ChoosingAPresetCopiesEveryPairButTheMatchOnlyOne)
{
    // Presets 0 and 1 are the ready ones and 2 is the custom one. Number 7 is expected to copy the
    // custom values too, so a number out of range falls to the custom preset instead of failing.
    const struct {
        int16_t preset, base;
    } cases[] = {{0, 10}, {1, 40}, {2, 70}, {7, 70}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        fillDocument([](size_t) { return kUnset; });
        GQualityPresetFeature feature(m_model.get());
        // The dither pairs are copied only in the extended state, and the loop below expects them
        // to be copied.
        ASSERT_TRUE(feature.extended());
        m_model->beginChange(nullptr);
        EXPECT_EQ(feature.setPreset(c.preset), 1);
        for (size_t i = 0; i < std::size(kPresetKeyPairs); ++i) {
            SCOPED_TRACE(kPresetKeyPairs[i].document);
            // Pair 702 takes part in matching only, so it must still hold kUnset after the copy.
            // Any other pair holds base + i, for example 43 for pair 3 of preset 1.
            const bool matchOnly = kPresetKeyPairs[i].document == 702;
            EXPECT_EQ(documentValue(i), matchOnly ? kUnset : c.base + static_cast<int>(i));
        }
        // Every write went through the recording accessor.
        EXPECT_EQ(feature.wasChanged(), 1);
        EXPECT_TRUE(m_model->documentSettings().wasChanged(eAttr_ResolutionEnhancement));
        m_model->endChange();
    }
}

TEST_F(QualityPresetFeatureTest, ConditionsLookAtTheConfigurationsTopLevelOnly)
{
    // The presets hold every key too, one level down: found there they must
    // not count.
    configure({}, 0);
    // A search that went down the tree would find these keys inside the preset and treat the
    // conditions as met.
    for (int32_t key : {593, 402, 245, 703, 705, 702, 704, 404})
        static_cast<GAttributeComposite*>(m_configuration->findByKey(kFirstReadyPreset))
            ->insert(new GValueAttribute(1, key));
    // Key 702 is left out because it is never copied or stored, with or without its condition. It
    // joins the list further down, where matching is tested.
    const int32_t conditional[] = {582, 583, 584, 245, 703, 900};
    GQualityPresetFeature feature(m_model.get());
    ASSERT_EQ(feature.setPreset(1), 1);
    for (int32_t key : conditional)
        EXPECT_EQ(documentValue(pairOf(key)), kUnset) << key;
    // Key 250 depends on no condition and is pair 0, so it receives 40 + 0.
    EXPECT_EQ(documentValue(pairOf(250)), 40);
    // Stored or matched, the same pairs stay out.
    fillDocument([](size_t) { return kUnset; });
    ASSERT_EQ(feature.storeCustomPreset(), 1);
    for (int32_t key : conditional)
        EXPECT_EQ(customValue(pairOf(key)), 70 + static_cast<int>(pairOf(key))) << key;
    // Every pair that should be skipped is set to a value preset 0 does not hold. If one of them
    // were still compared, the result would be 2 instead of 0.
    documentAsPreset(10);
    for (int32_t key : {582, 583, 584, 245, 702, 703, 900})
        setDocument(pairOf(key), kUnset);
    EXPECT_EQ(feature.currentPreset(), 0);
}

TEST_F(QualityPresetFeatureTest, WithTheScreenSwitchAtZeroTheScreenKeysStay)
{
    // A missing switch and a switch at 0 both keep the screen pairs out; any other value, -1
    // included, lets them in.
    const struct {
        bool present;
        int16_t screenSwitch;
        bool screenTakesPart;
    } cases[] = {{false, 0, false}, {true, 0, false}, {true, 1, true}, {true, -1, true}};
    const size_t screenPairs[] = {pairOf(582), pairOf(583), pairOf(584)};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.present << " " << c.screenSwitch);
        dropAllKeys(m_configuration, 593);
        if (c.present) m_configuration->insert(new GValueAttribute(c.screenSwitch, 593));
        // The store of the row before has overwritten the custom preset, so it is built again for
        // the expected 70 + i to hold.
        dropAllKeys(m_settings, kCustomPreset);
        m_settings->insert(kv::test::makeQualityPreset(kCustomPreset, 70));
        GQualityPresetFeature feature(m_model.get());
        fillDocument([](size_t) { return kUnset; });
        ASSERT_EQ(feature.setPreset(1), 1);
        for (size_t i : screenPairs)
            EXPECT_EQ(documentValue(i), c.screenTakesPart ? 40 + static_cast<int>(i) : kUnset);
        ASSERT_EQ(feature.storeCustomPreset(), 1);
        for (size_t i : screenPairs)
            EXPECT_EQ(customValue(i), c.screenTakesPart ? 40 + static_cast<int>(i) : 70 + static_cast<int>(i));
        // The screen keys differ from preset 1: only a pair that takes part
        // can spoil the match.
        documentAsPreset(40);
        for (size_t i : screenPairs)
            setDocument(i, kUnset);
        // When the screen pairs take part, the custom preset has just been stored with 40 + i in
        // them while the document holds 99. It does not match either, yet 2 is expected: the
        // custom preset is the answer when no ready one fits, without a comparison of its own.
        EXPECT_EQ(feature.currentPreset(), c.screenTakesPart ? 2 : 1);
    }
}

TEST_F(QualityPresetFeatureTest, AnEdgeToEdgeValueOfMinusOneMatchesEitherReadyPreset)
{
    // Each row takes a document equal to one ready preset and changes one pair. For key 442 a
    // document value of -1 fits whatever the preset holds, while 0 does not fit 40 + i. For key
    // 250 the preset holds 40 and the document 1; both are above 0, both count as 4, and they
    // match. A document value of 0 or -1 is not raised and so differs.
    const struct {
        int16_t base;
        int32_t key;
        int16_t documentValue;
        int16_t expected;
    } cases[] = {
        {10, 442, -1, 0}, {40, 442, -1, 1}, {40, 442, 0, 2},
        {40, 442, 45, 2},  // the first preset's edge value is no wildcard
        // Any enhancement above 0 counts as 4 on both sides.
        {40, 250, 1, 1}, {40, 250, 4, 1}, {40, 250, 0, 2}, {40, 250, -1, 2},
        {40, 323, 41, 2},  // inside the resolution composite
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.documentValue);
        documentAsPreset(c.base);
        setDocument(pairOf(c.key), c.documentValue);
        GQualityPresetFeature feature(m_model.get());
        EXPECT_EQ(feature.currentPreset(), c.expected);
    }
}

TEST_F(QualityPresetFeatureTest, WithoutADitherModeTheDitherPairsAreNeitherCopiedNorCompared)
{
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        documentAsPreset(40);
        // Both dither pairs are made to differ from preset 1. This spoils the match only when they
        // are compared, which gives 2 in the extended state and 1 otherwise.
        setDocument(pairOf(910), kUnset);
        setDocument(pairOf(911), kUnset);
        // The presence of key 910 in the document decides the extended state. The first pass
        // removes it, and the second relies on the document fill to put it back.
        if (!extended) dropAllKeys(m_settings, 910);
        GQualityPresetFeature feature(m_model.get());
        EXPECT_EQ(feature.extended(), extended);
        EXPECT_EQ(feature.currentPreset(), extended ? 2 : 1);
        ASSERT_EQ(feature.setPreset(1), 1);
        EXPECT_EQ(documentValue(pairOf(911)), extended ? 40 + static_cast<int>(pairOf(911)) : kUnset);
        // Without a dither mode, choosing a preset must not create one, so the read falls back to
        // kAbsent.
        EXPECT_EQ(documentValue(pairOf(910)), extended ? 40 + static_cast<int>(pairOf(910)) : kAbsent);
        EXPECT_EQ(feature.currentPreset(), 1);
        // The change is opened after setPreset, so the write of 911 is the only one in it.
        // wasChanged has to ignore that key while the dither pairs are out of use.
        m_model->beginChange(nullptr);
        m_model->documentSettings().setValue(911, 1);
        EXPECT_EQ(feature.wasChanged(), extended ? 1 : 0);
        m_model->endChange();
    }
}

TEST_F(QualityPresetFeatureTest, StoringTheCustomPresetMakesItCurrentUnlessAReadyOneMatches)
{
    GQualityPresetFeature feature(m_model.get());
    // Values from 200 up occur in neither ready preset, so the document can only count as custom.
    fillDocument([](size_t i) { return static_cast<int16_t>(200 + i); });
    ASSERT_EQ(feature.storeCustomPreset(), 1);
    for (size_t i = 0; i < std::size(kPresetKeyPairs); ++i) {
        SCOPED_TRACE(kPresetKeyPairs[i].document);
        // The dither mode and the match-only pair are never stored.
        const bool kept = kPresetKeyPairs[i].document == 910 || kPresetKeyPairs[i].document == 702;
        EXPECT_EQ(customValue(i), kept ? 70 + static_cast<int>(i) : 200 + static_cast<int>(i));
    }
    EXPECT_EQ(feature.currentPreset(), 2);
    // Choosing the custom preset again brings the stored values back.
    fillDocument([](size_t) { return kUnset; });
    ASSERT_EQ(feature.setPreset(2), 1);
    EXPECT_EQ(documentValue(pairOf(250)), 200 + static_cast<int>(pairOf(250)));
    EXPECT_EQ(documentValue(pairOf(325)), 200 + static_cast<int>(pairOf(325)));
    // Stored from values the first ready preset holds, the current preset is
    // that one.
    documentAsPreset(10);
    // Now the first ready preset and the stored custom one both fit the document; the ready one is
    // reported.
    ASSERT_EQ(feature.storeCustomPreset(), 1);
    EXPECT_EQ(feature.currentPreset(), 0);
}

TEST_F(QualityPresetFeatureTest, AMissingPresetCopiesNothingAndMatchesNothing)
{
    dropAllKeys(m_settings, kCustomPreset);
    dropAllKeys(m_configuration, kFirstReadyPreset);
    GQualityPresetFeature feature(m_model.get());
    // Neither choosing nor storing creates a missing preset: each call returns 0, and the document
    // keeps kUnset.
    EXPECT_EQ(feature.setPreset(2), 0);
    EXPECT_EQ(feature.setPreset(0), 0);
    EXPECT_EQ(feature.storeCustomPreset(), 0);
    EXPECT_EQ(documentValue(pairOf(250)), kUnset);
    // A document of all zeros must not match the configuration's own root.
    fillDocument([](size_t) { return 0; });
    GSettingsAccess document = m_model->documentSettings();
    // matchesPreset takes the preset's key, while setPreset takes its number from 0 to 2.
    EXPECT_EQ(feature.matchesPreset(kFirstReadyPreset, document), 0);
    // A preset lacking a value leaves that document value as it is.
    delete static_cast<GAttributeComposite*>(m_configuration->findByKey(kSecondReadyPreset))->removeByKey(219);
    EXPECT_EQ(feature.setPreset(1), 1);
    EXPECT_EQ(documentValue(pairOf(251)), 0);
    EXPECT_EQ(documentValue(pairOf(250)), 40);
}

TEST_F(QualityPresetFeatureTest, TheLockAndTheSecondPresetsCaptionAreRead)
{
    // The same feature is asked before and after the values appear, so it must look them up at
    // each call. Until then the lock and the caption both read as 0.
    GQualityPresetFeature feature(m_model.get());
    EXPECT_EQ(feature.customLocked(), 0);
    EXPECT_EQ(feature.presetCaption(), 0);
    m_model->uiState().setValue(eAttr_UiCustomPresetLocked, 1);
    auto* second = static_cast<GAttributeComposite*>(m_configuration->findByKey(kSecondReadyPreset));
    second->insert(new GValueAttribute(13500, eAttr_Key550));
    second->insert(new GValueAttribute(3, eAttr_Key551));
    EXPECT_EQ(feature.customLocked(), 1);
    EXPECT_EQ(feature.presetCaption(), 13500);
    EXPECT_EQ(feature.presetValue551(), 3);
}

}  // namespace
