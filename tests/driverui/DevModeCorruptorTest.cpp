#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "tests/driverui/DevModeTestDriver.h"
#include "tests/driverui/DevModeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

// DEVMODEs as applications hand them back: damaged, truncated, foreign, old
// or carrying garbage. Each goes through merge, validation and the field
// checks. The object must never lose its settings, and what it holds
// afterwards is either the tree the DEVMODE carried or the settings it held
// before, with the DEVMODE's public fields applied.

namespace {

using kv::test::asDevMode;
using kv::test::DevModeTestDriver;
using namespace DevModeLayout;

class DevModeCorruptorTest : public ::testing::Test {
protected:
    // Valid DEVMODEs of several settings.
    std::vector<std::vector<uint8_t>> validDevModes()
    {
        using Change = std::function<void(GAttributeComposite&)>;
        const Change changes[] = {
            [](GAttributeComposite&) {},
            [](GAttributeComposite& s) {
                DevModeSettings::setValue(&s, eAttr_Orientation, 90);
                DevModeSettings::setValue(&s, eAttr_Duplex, 2);
                DevModeSettings::setValue(&s, eAttr_Copies, 5);
            },
            [](GAttributeComposite& s) {
                DevModeSettings::setValue(&s, eAttr_PaperSource, 19);
                DevModeSettings::setText(&s, eAttr_MediaTypeName, "Glossy");
                DevModeSettings::setValue(&s, eAttr_PaperSize, 26);
            },
            [](GAttributeComposite& s) {
                DevModeSettings::setValue(&s, eAttr_XResolution, 300);
                DevModeSettings::setValue(&s, eAttr_YResolution, 300);
                DevModeSettings::setValue(&s, eAttr_ResolutionLookup, 0);
            },
            [](GAttributeComposite& s) {
                DevModeSettings::setValue(&s, eAttr_ColorMode, 1);
                DevModeSettings::setValue(&s, eAttr_Collate, 1);
                DevModeSettings::setValue(&s, eAttr_PaperSource, 115);
                s.insert(new GStringAttribute("Quarterly report, draft 7", eAttr_PrintQualityPresets));
            },
        };
        std::vector<std::vector<uint8_t>> result;
        for (const Change& change : changes) {
            std::unique_ptr<GAttributeComposite> settings(DevModeTestDriver::makeDefaultSettings());
            change(*settings);
            GNTDevMode devmode(m_driver, nullptr);
            EXPECT_EQ(devmode.writeSettings(settings.get()), 1);
            std::vector<uint8_t> bytes(kTotalSize);
            EXPECT_EQ(devmode.copyTo(asDevMode(bytes)), 1);
            result.push_back(std::move(bytes));
        }
        return result;
    }

    // Takes the DEVMODE (exactly dmSize + dmDriverExtra bytes, so ASan sees
    // any read past it) into an object holding the printer's defaults.
    void corrupted(const std::vector<uint8_t>& given, const std::string& what)
    {
        SCOPED_TRACE(what);
        ++m_cases;
        ASSERT_GE(given.size(), 72u);
        std::vector<uint8_t> bytes(
            given.begin(), given.begin() + std::min(given.size(), GDevModeStorage::extentOf(asDevMode(given))));
        const DEVMODEW* dm = asDevMode(bytes);

        // The two answers that may come out: the caller's tree or the held
        // defaults, each with the public fields applied.
        uint8_t view[kPublicSize];
        GDevModeStorage::publicView(dm, view);
        GNTDevMode reference(m_driver, nullptr);
        std::unique_ptr<GAttributeComposite> defaults(DevModeTestDriver::makeDefaultSettings());
        reference.toSettings(view, defaults.get());
        std::unique_ptr<GAttributeComposite> carried;
        if (reference.isEqual(dm)) carried.reset(reference.unpackSettings(dm));
        if (carried) reference.toSettings(view, carried.get());

        GNTDevMode devmode(m_driver, nullptr);
        ASSERT_EQ(devmode.mergeFrom(dm), 1);
        ASSERT_NE(devmode.settings(), nullptr) << "the held settings were lost";
        const bool isCarried = carried && devmode.settings()->isEquivalent(carried.get());
        EXPECT_TRUE(isCarried || devmode.settings()->isEquivalent(defaults.get()));
        if (isCarried) ++m_carried;

        // The object's own image is whole again and carries what it holds.
        std::vector<uint8_t> out(kTotalSize);
        ASSERT_EQ(devmode.copyTo(asDevMode(out)), 1);
        EXPECT_EQ(devmode.validate(asDevMode(out)), 1);
        std::unique_ptr<GAttributeComposite> back(devmode.unpackSettings(asDevMode(out)));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isEquivalent(devmode.settings()));

        // Validation and both kinds of field check answer without harm.
        uint32_t mask = 0;
        devmode.validate(dm);
        devmode.checkFields(1, dm, mask);
        devmode.checkFields(0, dm, mask);
    }

    kv::test::DevModeServices m_services;
    DevModeTestDriver m_driver;
    size_t m_cases = 0;
    size_t m_carried = 0;
};

TEST_F(DevModeCorruptorTest, EveryByteFlipped)
{
    for (const auto& valid : validDevModes()) {
        corrupted(valid, "unchanged");
        for (size_t at = 0; at < valid.size(); ++at) {
            std::vector<uint8_t> bytes = valid;
            bytes[at] ^= 0xFF;
            if (at >= kSize && at < kFields) {
                // A flipped size claims more bytes than there are: the
                // caller's buffer is as long as the claim.
                bytes.resize(std::max(bytes.size(), GDevModeStorage::extentOf(asDevMode(bytes))), 0x5A);
            }
            corrupted(bytes, "byte " + std::to_string(at));
        }
    }
    // Flips in the public part keep the caller's tree.
    EXPECT_GT(m_carried, 5 * 200u);
}

TEST_F(DevModeCorruptorTest, EveryTruncation)
{
    for (const auto& valid : validDevModes()) {
        for (size_t length = kFields + 4; length < valid.size(); ++length) {
            std::vector<uint8_t> bytes(valid.begin(), valid.begin() + length);
            // A truncated DEVMODE says how long it is.
            const size_t publicPart = std::min(length, kPublicSize);
            putU16(bytes.data(), kSize, static_cast<uint16_t>(publicPart));
            putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(length - publicPart));
            corrupted(bytes, "length " + std::to_string(length));
        }
    }
}

TEST_F(DevModeCorruptorTest, UsedLengthsUpTo65535)
{
    const auto devmodes = validDevModes();
    std::vector<uint32_t> lengths;
    for (uint32_t used = 0; used <= 1200; ++used)
        lengths.push_back(used);
    for (uint32_t used = 1201; used < 65535; used += 331)
        lengths.push_back(used);
    lengths.push_back(65535);
    for (const auto& valid : devmodes) {
        const uint16_t real = getU16(valid.data(), kUsedLength);
        for (uint32_t used : lengths) {
            std::vector<uint8_t> bytes = valid;
            putU16(bytes.data(), kUsedLength, static_cast<uint16_t>(used));
            const size_t carriedBefore = m_carried;
            corrupted(bytes, "used length " + std::to_string(used));
            // A longer used length still reads the whole stream; a shorter
            // one cuts it and gives the defaults.
            EXPECT_EQ(m_carried - carriedBefore, used >= real ? 1u : 0u) << used;
        }
    }
}

TEST_F(DevModeCorruptorTest, ExtensionsAndRegionsWithGarbage)
{
    std::mt19937 random(1234);
    for (const auto& valid : validDevModes()) {
        // Private bytes past the image, with garbage in them.
        for (size_t extra : {1u, 152u, 1000u, 64000u}) {
            std::vector<uint8_t> bytes = valid;
            bytes.resize(valid.size() + extra);
            for (size_t i = valid.size(); i < bytes.size(); ++i)
                bytes[i] = static_cast<uint8_t>(random());
            putU16(bytes.data(), kDriverExtraAt, static_cast<uint16_t>(kDriverExtra + extra));
            corrupted(bytes, "extra " + std::to_string(extra));
        }
        // The 152-byte extension block over the header.
        std::vector<uint8_t> extended = valid;
        ASSERT_EQ(GNTDevMode::writeExtensionBlock(asDevMode(extended)), 1);
        corrupted(extended, "extension block");
        // Garbage in the region, in the header and in both.
        for (int round = 0; round < 40; ++round) {
            std::vector<uint8_t> bytes = valid;
            const size_t from = round % 2 ? kSettings : kTotalSizeAt;
            for (size_t i = from + random() % 40; i < bytes.size(); i += 1 + random() % 60)
                bytes[i] = static_cast<uint8_t>(random());
            corrupted(bytes, "garbage round " + std::to_string(round));
        }
    }
}

TEST_F(DevModeCorruptorTest, ForeignAndOldDevModes)
{
    for (const auto& valid : validDevModes()) {
        for (const char* name : {"KV Other Driver", "", "KV Test Driver Plus", "kv test driver"}) {
            std::vector<uint8_t> bytes = valid;
            std::memset(bytes.data() + kDriverName, 0, kNameChars);
            std::memcpy(bytes.data() + kDriverName, name, std::strlen(name));
            corrupted(bytes, std::string("driver ") + name);
        }
        // The public part alone, as flagged applications keep it.
        std::vector<uint8_t> publicOnly(valid.begin(), valid.begin() + kPublicSize);
        putU16(publicOnly.data(), kDriverExtraAt, 0);
        corrupted(publicOnly, "public part only");
        // An older DEVMODE: version 0x320 with a 156-byte public part
        // and private bytes of an earlier format.
        std::vector<uint8_t> old(valid.begin(), valid.begin() + 156);
        putU16(old.data(), kSpecVersionAt, 0x320);
        putU16(old.data(), kSize, 156);
        putU16(old.data(), kDriverExtraAt, 600);
        old.resize(156 + 600, 0x11);
        corrupted(old, "version 0x320");
        // The same layout with an older private format.
        std::vector<uint8_t> older = valid;
        putU16(older.data(), kFormatAt, 3);
        corrupted(older, "format 3");
        putU16(older.data(), kFormatAt, 4);
        putU16(older.data(), kEngineFormat, 49);
        corrupted(older, "engine format 49");
    }
}

}  // namespace
