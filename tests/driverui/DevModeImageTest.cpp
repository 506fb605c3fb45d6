/*
 * Checks the DEVMODE image that the driver builds from a settings tree: public fields, private
 * header and compressed settings region. Most tests write a tree with writeSettings, take the
 * bytes out with copyTo, then compare them with expected bytes, damage them or hand them to a
 * second object. The packer tests call the shared packer directly and use zlib itself as the
 * judge. Many expected values are written as plain numbers beside the layout constants, so a
 * change to the layout shows up here as a failure.
 */
#include "driverui/DevModeLayout.h"
#include "driverui/DevModeSettings.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GSettingsPacker.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "tests/driverui/DevModeTestDriver.h"
#include "tests/driverui/DevModeTestSupport.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using kv::test::asDevMode;
using kv::test::DevModeTestDriver;
using namespace DevModeLayout;

// Stores UTF-16 low byte first, so 'K' becomes 0x4B, 0x00. No NUL is written; the text ends
// properly because the caller's buffer is zero-filled.
void putText16(std::vector<uint8_t>& bytes, size_t at, std::u16string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[at + 2 * i] = static_cast<uint8_t>(text[i]);
        bytes[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// Low byte first whatever the host's byte order: 600 in two bytes gives 0x58, 0x02.
void putLittle(std::vector<uint8_t>& bytes, size_t at, uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The image of the test printer's default settings, byte for byte up to the
// settings region, from the DEVMODE layout.
std::vector<uint8_t> expectedDefaultImage(uint16_t usedLength)
{
    // Zero is the expected value of every byte not set below, so the comparison also catches stray
    // data in unused fields.
    std::vector<uint8_t> bytes(kSettings, 0);
    putText16(bytes, 0, u"KV Test Printer");
    struct Field {
        size_t at;
        size_t width;
        uint32_t value;
    };
    // The sizes must agree with each other: 220 public and 952 private bytes make 1172. The
    // header's 46 bytes end at 266, the two lengths take 4 more, and 270 + 902 is 1172 again.
    const Field fields[] = {
        {64, 2, 0x401},        // dmSpecVersion
        {66, 2, 24},           // dmDriverVersion
        {68, 2, 220},          // dmSize
        {70, 2, 952},          // dmDriverExtra
        {72, 4, 0x0600BF03},   // orientation, paper, copies, source, quality, colour, duplex, Y, collate, ICM
        {76, 2, 1},            // portrait
        {78, 2, 1},            // Letter
        {84, 2, 100},          // scale
        {86, 2, 1},            // copies
        {88, 2, 7},            // automatic source
        {90, 2, 600},          // print quality
        {92, 2, 2},            // colour
        {94, 2, 1},            // simplex
        {96, 2, 600},          // Y resolution
        {188, 4, 2},           // ICM method: system
        {192, 4, 2},           // ICM intent: from setting 0
        {220, 2, 1172},        // total size
        {222, 2, 46},          // header size
        {262, 2, 4},           // format
        {264, 2, 50},          // engine format number
        {266, 2, usedLength},  // used length
        {268, 2, 902},         // capacity
    };
    for (const Field& field : fields)
        putLittle(bytes, field.at, field.value, field.width);
    putText16(bytes, 102, u"Letter");
    const char driver[] = "KV Test Driver";
    // The driver name is stored in narrow characters, unlike the UTF-16 names above; its NUL comes
    // from the zero fill.
    std::memcpy(bytes.data() + 224, driver, sizeof driver - 1);
    return bytes;
}

std::vector<uint8_t> inflateWithZlib(const uint8_t* data, size_t size)
{
    // The output must fit in 16000 bytes. A longer or damaged stream makes uncompress fail, and
    // the empty result then differs from any input the tests pack.
    std::vector<uint8_t> out(16000);
    uLongf length = out.size();
    if (uncompress(out.data(), &length, data, size) != Z_OK) return {};
    out.resize(length);
    return out;
}

class DevModeImageTest : public ::testing::Test {
protected:
    std::vector<uint8_t> copyOut(GDevModeStorage& devmode)
    {
        // The 0xEE fill makes a byte that copyTo skips stand out, as it would pass unnoticed in a
        // zeroed buffer wherever zero is expected.
        std::vector<uint8_t> bytes(kTotalSize, 0xEE);
        EXPECT_EQ(devmode.copyTo(asDevMode(bytes)), 1);
        return bytes;
    }

    // Declared before the driver, so it is constructed first and destroyed last.
    kv::test::DevModeServices m_services;
    DevModeTestDriver m_driver;
};

TEST_F(DevModeImageTest, DefaultSettingsGiveTheImageByteForByte)
{
    GNTDevMode devmode(m_driver, nullptr);
    std::unique_ptr<GAttributeComposite> defaults(DevModeTestDriver::makeDefaultSettings());
    ASSERT_EQ(devmode.writeSettings(defaults.get()), 1);
    const std::vector<uint8_t> image = copyOut(devmode);

    // The stream's length depends on the compressor, so it is taken from the image and not fixed
    // here. The bounds come before its use: two stream bytes are read below, and more than 902
    // would run past the image.
    const uint16_t used = static_cast<uint16_t>(image[266] | image[267] << 8);
    ASSERT_GT(used, 2u);
    ASSERT_LE(used, 902u);
    const std::vector<uint8_t> expected = expectedDefaultImage(used);
    for (size_t i = 0; i < kSettings; ++i)
        EXPECT_EQ(image[i], expected[i]) << "offset " << i;

    // The region is a plain zlib stream (default level) of the tree in the
    // portable stored form: any zlib reads it, and a whole-buffer compress
    // gives the same bytes.
    defaults->clearSerialNumbers();
    // The match below is against a tree without serial numbers, so they have to be cleared before
    // this call.
    const std::vector<uint8_t> serialised = kv::test::serialisedTree(*defaults);
    // 0x78, 0x9C is the zlib header for deflate with a 32K window at the default level.
    EXPECT_EQ(image[kSettings], 0x78);
    EXPECT_EQ(image[kSettings + 1], 0x9C);
    EXPECT_EQ(inflateWithZlib(image.data() + kSettings, used), serialised);
    // compressBound gives the worst-case size; compress then lowers length to the bytes it really
    // wrote.
    std::vector<uint8_t> compressed(compressBound(serialised.size()));
    uLongf length = compressed.size();
    ASSERT_EQ(compress(compressed.data(), &length, serialised.data(), serialised.size()), Z_OK);
    compressed.resize(length);
    // Stricter than inflating: a stream made at another level would still unpack to the same tree
    // but fail here.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + kSettings, image.begin() + kSettings + used), compressed);
}

TEST_F(DevModeImageTest, PackAndUnpackRoundTrip)
{
    GNTDevMode first(m_driver, nullptr);
    std::unique_ptr<GAttributeComposite> settings(DevModeTestDriver::makeDefaultSettings());
    // These values differ from the defaults of one copy and portrait, so a merge that merely kept
    // the defaults could not pass.
    DevModeSettings::setValue(settings.get(), eAttr_Copies, 12);
    DevModeSettings::setValue(settings.get(), eAttr_Orientation, 90);
    DevModeSettings::setText(settings.get(), eAttr_MediaTypeName, "Recycled");
    ASSERT_EQ(first.writeSettings(settings.get()), 1);
    const std::vector<uint8_t> image = copyOut(first);

    // The caller owns the returned tree; a null result means the region could not be unpacked.
    std::unique_ptr<GAttributeComposite> unpacked(first.unpackSettings(asDevMode(image)));
    ASSERT_NE(unpacked, nullptr);
    EXPECT_TRUE(unpacked->isEquivalent(settings.get()));

    // Another object of the same printer takes the whole tree and gives the
    // same image back.
    GNTDevMode second(m_driver, nullptr);
    ASSERT_EQ(second.mergeFrom(asDevMode(image)), 1);
    ASSERT_NE(second.settings(), nullptr);
    EXPECT_TRUE(second.settings()->isEquivalent(settings.get()));
    EXPECT_EQ(copyOut(second), image);
}

TEST_F(DevModeImageTest, OnePackerPacksManyTreesEachAPlainStream)
{
    // The same packer serves all rounds, so anything left over from one input would spoil the
    // stream of the next.
    GSettingsPacker& packer = GSettingsPacker::shared();
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        // Lengths run from 200 to 3199, so the 4096-byte buffers below have room for the stream
        // and for the unpacked input.
        std::vector<uint8_t> input(200 + random() % 3000);
        for (uint8_t& b : input)
            b = static_cast<uint8_t>("abcdefgh"[random() % 8]);
        std::vector<uint8_t> out(4096);
        const size_t packed = packer.pack(input.data(), input.size(), out.data(), out.size());
        ASSERT_GT(packed, 0u);
        EXPECT_EQ(inflateWithZlib(out.data(), packed), input) << "round " << round;
        std::vector<uint8_t> back(4096);
        size_t produced = 0;
        // produced receives the unpacked length, since the buffer is larger than the data.
        ASSERT_TRUE(packer.unpack(out.data(), packed, back.data(), back.size(), produced));
        back.resize(produced);
        EXPECT_EQ(back, input);
    }
}

// The packer answers an input it packed last from the stream it made then:
// the same bytes again give the same stream, and an input of the same length
// that differs in its last byte gets a stream of its own.
TEST_F(DevModeImageTest, AnInputPackedAgainGivesItsStreamAndAnotherOfItsLengthItsOwn)
{
    GSettingsPacker& packer = GSettingsPacker::shared();
    std::vector<uint8_t> input(1500);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<uint8_t>("settings"[i % 8]);
    std::vector<uint8_t> changed = input;
    // The last byte was 't', as 1499 % 8 is 3, so the inputs have equal length and differ in this
    // one place.
    changed.back() = 'X';
    std::vector<std::vector<uint8_t>> streams;
    // The second pass repeats the input at once, the fourth after another input came between. Both
    // must match the first stream, whether it was kept or made anew.
    for (const std::vector<uint8_t>* bytes : {&input, &input, &changed, &input}) {
        std::vector<uint8_t> out(4096);
        const size_t packed = packer.pack(bytes->data(), bytes->size(), out.data(), out.size());
        ASSERT_GT(packed, 0u);
        out.resize(packed);
        EXPECT_EQ(inflateWithZlib(out.data(), packed), *bytes);
        streams.push_back(out);
    }
    EXPECT_EQ(streams[1], streams[0]);
    EXPECT_NE(streams[2], streams[0]);
    EXPECT_EQ(streams[3], streams[0]);
}

TEST_F(DevModeImageTest, AStreamLongerThanItsInputIsTakenWhenItFits)
{
    // A packer that held streams to their input's length used to refuse
    // short or incompressible data that fits the region well.
    GSettingsPacker& packer = GSettingsPacker::shared();
    std::mt19937 random(3);
    // Random bytes do not shrink, and zlib adds a 2-byte header, a 4-byte checksum and block
    // overhead. One byte becomes about 9; 600 become about 611, still within the 902 of the
    // region.
    for (const size_t size : {size_t(1), size_t(12), size_t(600)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> input(size);
        for (uint8_t& b : input)
            b = static_cast<uint8_t>(random());
        std::vector<uint8_t> out(kCapacity, 0xEE);
        const size_t packed = packer.pack(input.data(), input.size(), out.data(), out.size());
        ASSERT_GT(packed, input.size());
        EXPECT_EQ(inflateWithZlib(out.data(), packed), input);
        // One byte short of the stream: refused, the output untouched.
        std::vector<uint8_t> tight(packed - 1, 0xEE);
        EXPECT_EQ(packer.pack(input.data(), input.size(), tight.data(), tight.size()), 0u);
        EXPECT_EQ(tight, std::vector<uint8_t>(packed - 1, 0xEE));
    }
}

TEST_F(DevModeImageTest, ATreeThatDoesNotFitLeavesTheRegionAsItWas)
{
    GNTDevMode devmode(m_driver, nullptr);
    std::unique_ptr<GAttributeComposite> defaults(DevModeTestDriver::makeDefaultSettings());
    ASSERT_EQ(devmode.writeSettings(defaults.get()), 1);
    // Both cases are compared with this one snapshot, so the second also shows that the first
    // refusal left nothing behind.
    const std::vector<uint8_t> before = copyOut(devmode);

    std::mt19937 random(11);
    auto noise = [&](size_t length) {
        std::string text(length, ' ');
        for (char& c : text)
            c = static_cast<char>('!' + random() % 90);
        return text;
    };
    struct Case {
        const char* what;
        size_t noiseLength;
    };
    // Noise packs badly: 2000 bytes serialise below 4096 but compress past
    // 902; 5000 bytes do not even serialise into 4096.
    for (const Case& c : {Case {"compressed too long", 2000}, Case {"serialised too long", 5000}}) {
        std::unique_ptr<GAttributeComposite> big(DevModeTestDriver::makeDefaultSettings());
        big->insert(new GStringAttribute(noise(c.noiseLength).c_str(), eAttr_PrintQualityPresets));
        // Changed from the default of 1 so that the check on byte 86 can tell that the public
        // fields were written although the tree was refused.
        DevModeSettings::setValue(big.get(), eAttr_Copies, 5);
        EXPECT_EQ(devmode.writeSettings(big.get()), 0) << c.what;
        const std::vector<uint8_t> after = copyOut(devmode);
        // From 266 on lie the used length, the capacity and the region, which must still describe
        // the earlier tree.
        EXPECT_TRUE(std::equal(before.begin() + 266, before.end(), after.begin() + 266)) << c.what;
        // The public fields carry the new values all the same.
        EXPECT_EQ(after[86], 5) << c.what;
    }
}

TEST_F(DevModeImageTest, AFreshObjectHasNoCapacityAndNothingToUnpack)
{
    GNTDevMode devmode(m_driver, nullptr);
    // Derives straight from GDevMode, so the image checked is the one the base class sets up,
    // without what GNTDevMode adds.
    struct FreshDevMode : GDevMode {
        using GDevMode::GDevMode;
        uint16_t specVersion() const override { return kSpecVersion; }
        int isUsable() const override { return 1; }
    } fresh(&m_driver);
    EXPECT_EQ(getU16(fresh.image(), kCapacityAt), 0);
    EXPECT_EQ(getU16(fresh.image(), kTotalSizeAt), 1172);
    EXPECT_EQ(getU16(fresh.image(), kEngineFormat), 50);
    // A null answer, not an empty tree, tells the caller that the image carries no settings.
    EXPECT_EQ(fresh.unpackSettings(reinterpret_cast<const DEVMODEW*>(fresh.image())), nullptr);
}

TEST_F(DevModeImageTest, FlaggedApplicationsGetThePublicPartOnly)
{
    GNTDevMode devmode(m_driver, nullptr);
    std::unique_ptr<GAttributeComposite> defaults(DevModeTestDriver::makeDefaultSettings());
    ASSERT_EQ(devmode.writeSettings(defaults.get()), 1);
    // The third value combines the first two with 0x80. The end of the test shows that 0x80 alone
    // still gets the whole image.
    for (uint32_t flags : {0x100u, 0x40000u, 0x40180u}) {
        m_driver.setApplicationFlags(flags);
        // Only 220 bytes belong to the caller: ASan sees any write past them.
        std::vector<uint8_t> out(kPublicSize, 0xEE);
        ASSERT_EQ(devmode.copyTo(asDevMode(out)), 1);
        EXPECT_EQ(getU16(out.data(), kSize), 220);
        EXPECT_EQ(getU16(out.data(), kDriverExtraAt), 0);
        EXPECT_EQ(GNTDevMode::writeExtensionBlock(asDevMode(out)), 0) << "no block past the public part";
        // kSize is the offset of the size field, 68, and not a length of the public part, so this
        // compares the device name and the two versions.
        EXPECT_EQ(std::memcmp(out.data(), devmode.image(), kSize), 0);
    }
    m_driver.setApplicationFlags(0x80);
    std::vector<uint8_t> whole(kTotalSize);
    ASSERT_EQ(devmode.copyTo(asDevMode(whole)), 1);
    EXPECT_EQ(getU16(whole.data(), kDriverExtraAt), 952);
}

TEST_F(DevModeImageTest, TheExtensionBlockReplacesTheFirstPrivateBytes)
{
    GNTDevMode devmode(m_driver, nullptr);
    std::vector<uint8_t> out(kTotalSize, 0xEE);
    ASSERT_EQ(devmode.copyTo(asDevMode(out)), 1);
    ASSERT_EQ(GNTDevMode::writeExtensionBlock(asDevMode(out)), 1);
    // The block is "VKVK", its own size of 152, then zeros. From 220 to 372 it covers the private
    // header and the first 102 bytes of the region, while the stated private length stays 952.
    std::vector<uint8_t> block(152, 0);
    std::memcpy(block.data(), "VKVK", 4);
    block[4] = 152;
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 220, out.begin() + 372), block);
    EXPECT_EQ(getU16(out.data(), kDriverExtraAt), 952);
}

TEST_F(DevModeImageTest, LongDriverNamesFillAllNarrowBytesAndCopiesEndThem)
{
    m_driver.setDriverName(RWWString(u"KV Korvane Quality Driver Series 2000 Extended"));
    GNTDevMode devmode(m_driver, nullptr);
    // The first 32 characters fill the field exactly, leaving no NUL in the object's own image.
    // Code that reads the name there must stop at 32 bytes.
    ASSERT_EQ(std::memcmp(devmode.image() + kDriverName, "KV Korvane Quality Driver Series", 32), 0);
    const std::vector<uint8_t> out = copyOut(devmode);
    // A copy gives up the 32nd character for the NUL, so 31 remain and the name ends in "Serie".
    EXPECT_EQ(std::memcmp(out.data() + kDriverName, "KV Korvane Quality Driver Serie", 31), 0);
    EXPECT_EQ(out[kDriverName + 31], 0);

    GNTDevMode other(m_driver, nullptr);
    ASSERT_EQ(other.copyFrom(devmode), 1);
    EXPECT_EQ(other.image()[kDriverName + 31], 0);
    EXPECT_EQ(other.driverName().str(), u"KV Korvane Quality Driver Serie");
}

TEST_F(DevModeImageTest, ARegionIsCopiedNoFurtherThanTheImageWhateverItsCapacitySays)
{
    // An adopted printer DEVMODE is not checked for its capacity.
    GNTDevMode devmode(m_driver, nullptr);
    putU16(devmode.image(), kCapacityAt, 65535);
    std::vector<uint8_t> out(kTotalSize);  // ASan sees a copy past the image
    ASSERT_EQ(devmode.copyTo(asDevMode(out)), 1);
    GNTDevMode other(m_driver, nullptr);
    ASSERT_EQ(other.copyFrom(devmode), 1);
    // The copy is bounded by the image, yet the capacity field itself is carried over unchanged.
    EXPECT_EQ(getU16(other.image(), kCapacityAt), 65535);
}

TEST_F(DevModeImageTest, ValidationAcceptsOnlyThisDriversVersionAndFormat)
{
    GNTDevMode devmode(m_driver, nullptr);
    std::unique_ptr<GAttributeComposite> defaults(DevModeTestDriver::makeDefaultSettings());
    ASSERT_EQ(devmode.writeSettings(defaults.get()), 1);
    const std::vector<uint8_t> good = copyOut(devmode);
    EXPECT_EQ(devmode.validate(asDevMode(good)), 1);
    EXPECT_EQ(devmode.validate(nullptr), 0);

    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    };
    // Each case changes one field of a fresh copy of the good image, so the refusal can come from
    // that field alone.
    const Case cases[] = {
        {"version 0x400", kSpecVersionAt, 0x400},
        {"driver version 23", kDriverVersionAt, 23},
        {"public size 156", kSize, 156},
        {"driver extra 951", kDriverExtraAt, 951},
        {"total size 1171", kTotalSizeAt, 1171},
        {"header size 45", kHeaderSizeAt, 45},
        {"format 3", kFormatAt, 3},
        {"engine format 49", kEngineFormat, 49},
        {"capacity 901", kCapacityAt, 901},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        putU16(bad.data(), c.at, c.value);
        EXPECT_EQ(devmode.validate(asDevMode(bad)), 0) << c.what;
    }
    // Another driver's name does not matter here.
    std::vector<uint8_t> renamed = good;
    renamed[kDriverName] = 'X';
    // A 1 from validate therefore does not show that the DEVMODE belongs to this driver.
    EXPECT_EQ(devmode.validate(asDevMode(renamed)), 1);
}

TEST_F(DevModeImageTest, ThePrintersDefaultDevModeIsAdoptedWholeOnlyWhenItIsThisDriversAndComplete)
{
    GNTDevMode source(m_driver, nullptr);
    std::unique_ptr<GAttributeComposite> settings(DevModeTestDriver::makeDefaultSettings());
    // Seven copies mark the printer's settings, so they can be told from the driver's defaults
    // below.
    DevModeSettings::setValue(settings.get(), eAttr_Copies, 7);
    ASSERT_EQ(source.writeSettings(settings.get()), 1);
    const std::vector<uint8_t> good = copyOut(source);
    // Any non-null value will do: the DEVMODE the object gets is the one set in printerImage.
    const HANDLE printer = reinterpret_cast<HANDLE>(uintptr_t {0x7001});

    // Must be set before the object is made, because adoption happens in the constructor.
    m_driver.printerImage = good;
    GNTDevMode adopted(m_driver, printer);
    EXPECT_EQ(adopted.isAdopted(), 1);
    // The bytes before the region are compared directly; the region is checked through the tree
    // unpacked from it.
    EXPECT_EQ(std::memcmp(adopted.image(), good.data(), kSettings), 0);
    ASSERT_NE(adopted.settings(), nullptr);
    EXPECT_TRUE(adopted.settings()->isEquivalent(settings.get()));

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<uint8_t> otherFormat = good;
    putU16(otherFormat.data(), kFormatAt, 3);
    std::vector<uint8_t> otherVersion = good;
    putU16(otherVersion.data(), kDriverVersionAt, 23);
    const Case cases[] = {
        {"no DEVMODE", {}},
        {"public part only", std::vector<uint8_t>(good.begin(), good.begin() + kPublicSize)},
        // The header claims 1172 bytes that the answer does not hold.
        {"cut inside the region", std::vector<uint8_t>(good.begin(), good.begin() + kTotalSize - 1)},
        {"another format", otherFormat},
        {"another driver version", otherVersion},
    };
    for (const Case& c : cases) {
        m_driver.printerImage = c.image;
        GNTDevMode devmode(m_driver, printer);
        EXPECT_EQ(devmode.isAdopted(), 0) << c.what;
        // The driver's defaults instead of the printer's seven copies.
        ASSERT_NE(devmode.settings(), nullptr) << c.what;
        EXPECT_FALSE(devmode.settings()->isEquivalent(settings.get())) << c.what;
    }
    // Without a printer handle nothing is asked.
    m_driver.printerImage = good;
    // The image is the good one again, so the refusal can come from the null handle alone.
    EXPECT_EQ(GNTDevMode(m_driver, nullptr).isAdopted(), 0);
}

}  // namespace
