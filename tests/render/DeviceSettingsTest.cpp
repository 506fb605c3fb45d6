#include "tests/render/RenderTestSupport.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::test {
namespace {

std::optional<int16_t> valueIn(const MPersistentObject* tree, int32_t key)
{
    const auto* value = dynamic_cast<const GValueAttribute*>(tree != nullptr ? tree->findByKey(key) : nullptr);
    if (value == nullptr) return std::nullopt;
    return value->value();
}

class DeviceSettingsTest : public RenderTest {
protected:
    // Adds a user form of the size in micrometres: its 1-based index in the
    // spooler's form list.
    uint32_t addUserForm(GDeviceSettingsNT& settings, const std::u16string& name, LONG width, LONG height)
    {
        std::u16string text = name;
        FORM_INFO_1W form {FORM_USER, text.data(), {width, height}, {0, 0, width, height}};
        EXPECT_TRUE(AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&form)));
        const std::vector<GDeviceSettingsNT::Form> forms = settings.formList();
        for (size_t i = 0; i < forms.size(); ++i)
            if (forms[i].name == name) return static_cast<uint32_t>(i + 1);
        ADD_FAILURE() << "the form is not listed";
        return 0;
    }
    static uint32_t indexOf(GDeviceSettingsNT& settings, const std::u16string& name)
    {
        const std::vector<GDeviceSettingsNT::Form> forms = settings.formList();
        for (size_t i = 0; i < forms.size(); ++i)
            if (forms[i].name == name) return static_cast<uint32_t>(i + 1);
        return 0;
    }
    // A media's paper in micrometres, as wide and as high as it stands.
    static std::pair<LONG, LONG> micrometres(const GMedia& media)
    {
        return {EngMulDiv(media.paperSize().x(), 25400, media.xResolution()),
            EngMulDiv(media.paperSize().y(), 25400, media.yResolution())};
    }
};

TEST_F(DeviceSettingsTest, TheDevModesFieldsReachTheJobsGroups)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode({{DM_ORIENTATION, 2}, {DM_PAPERSIZE, 9}, {DM_COPIES, 3}})));
    const GAttributeComposite* tree = device->settings();

    ASSERT_NE(tree, nullptr);
    const MPersistentObject* document = tree->findByKey(eAttr_DocumentSettings);
    EXPECT_EQ(valueIn(tree, eAttr_Orientation), 90);
    EXPECT_EQ(valueIn(document, eAttr_Orientation), 90);
    EXPECT_EQ(valueIn(document, eAttr_PaperSize), 23);
    EXPECT_EQ(valueIn(tree->findByKey(eAttr_JobSettings), eAttr_Copies), 3);
}

// Forms that are not built in have the codes from 0x4000 on, by their place
// in the spooler's list; the code and the index go both ways.
TEST_F(DeviceSettingsTest, UserFormCodesFollowTheirPlaceInTheFormList)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    const uint32_t index = addUserForm(*device, u"Quire Sheet", 150000, 200000);
    ASSERT_GT(index, 1u);
    ASSERT_TRUE(device->formList()[index - 2].builtIn()) << "the user form follows the built-in ones";

    uint16_t code = 0;
    ASSERT_EQ(device->mapResourceID(static_cast<uint16_t>(index), &code), 1);
    EXPECT_EQ(code, 0x4000 + index - 1);
    uint16_t paper = 0;
    ASSERT_EQ(device->unmapResourceID(code, &paper), 1);
    EXPECT_EQ(paper, index);
    ASSERT_EQ(device->unmapResourceID(0x4000, &paper), 1);
    EXPECT_EQ(paper, 1u);
    ASSERT_EQ(device->unmapResourceID(0x4005, &paper), 1);
    EXPECT_EQ(paper, 6u);

    // The user form's code gives a media of the form's size.
    const std::unique_ptr<GMedia> media(device->mediaForCode(static_cast<int16_t>(code), 600, 600, 0));
    ASSERT_NE(media, nullptr);
    const auto [width, height] = micrometres(*media);
    EXPECT_NEAR(width, 150000, 100);
    EXPECT_NEAR(height, 200000, 100);
}

// A user form within 100 micrometres of a device media in each dimension is
// that media; one micrometre more and the form makes a media of its own.
TEST_F(DeviceSettingsTest, AFormMatchesADeviceMediaWithinOneHundredMicrometres)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    const uint32_t a4 = indexOf(*device, u"A4");
    ASSERT_NE(a4, 0u);
    const std::unique_ptr<GMedia> a4Media(device->mediaForFormIndex(a4, 600, 600, 0));
    ASSERT_NE(a4Media, nullptr);
    const auto [width, height] = micrometres(*a4Media);

    struct Case {
        const char16_t* name;
        LONG dx, dy;
        bool matches;
    };
    const Case cases[] = {
        {u"Near A4 larger", 100, 100, true},
        {u"Near A4 smaller", -100, -100, true},
        {u"Near A4 wider", 101, 0, false},
        {u"Near A4 shorter", 0, -101, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        const uint32_t index = addUserForm(*device, c.name, width + c.dx, height + c.dy);
        const std::unique_ptr<GMedia> media(device->mediaForFormIndex(index, 600, 600, 0));
        ASSERT_NE(media, nullptr);
        EXPECT_EQ(media->mediaCode() == a4Media->mediaCode(), c.matches) << media->mediaCode();
        const auto [mediaWidth, mediaHeight] = micrometres(*media);
        if (!c.matches) {
            EXPECT_NEAR(mediaWidth, width + c.dx, 100);
            EXPECT_NEAR(mediaHeight, height + c.dy, 100);
        }
    }
}

// In landscape the custom size range is judged with its dimensions crossed,
// so a form fits or not as it does upright.
TEST_F(DeviceSettingsTest, LandscapeJudgesAFormAgainstTheCustomRangeCrossed)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    struct Case {
        LONG width, height;
        int fits;
    };
    const Case cases[] = {
        {215900, 279400, 1},  // Letter upright: within 8.5 x 14 inches
        {279400, 215900, 0},  // Letter on its side is too wide in every orientation
        {216000, 279400, 0},  // a tenth of a millimetre wider than the widest custom size
    };
    for (const Case& c : cases) {
        const GDeviceSettingsNT::Form form {FORM_USER, u"Probe", {c.width, c.height}, {0, 0, c.width, c.height}};
        for (const int32_t angle : {0, 90}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << angle);
            EXPECT_EQ(device->formFits(form, 600, 600, angle, 1), c.fits);
        }
        EXPECT_EQ(device->formFits(form, 600, 600, 90, 0), 1) << "without a check every form fits";
    }
}

// The form walks: every form with a code (a built-in one by its mapped media
// code, and only when mapped; a user form by 0x4000 + its place), the offered
// walk only forms within the custom size range when asked to check; a visit
// that answers 0 ends the walk.
TEST_F(DeviceSettingsTest, TheFormWalksOfferCodedFormsAndStopWhenAsked)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    const uint32_t small = addUserForm(*device, u"Index Card", 150000, 200000);
    const uint32_t huge = addUserForm(*device, u"Poster", 600000, 900000);
    const std::vector<GDeviceSettingsNT::Form> forms = device->formList();
    struct Visit {
        uint32_t count;
        uint16_t code;
        std::u16string name;
    };
    struct Walk {
        std::vector<Visit> visits;
        size_t stopAfter = SIZE_MAX;
    };
    const auto visit = [](uint32_t count, uint16_t code, const char16_t* name, void* user) {
        auto* walk = static_cast<Walk*>(user);
        walk->visits.push_back({count, code, name});
        return walk->visits.size() < walk->stopAfter ? 1 : 0;
    };
    const auto codeOf = [](const std::vector<Visit>& visits, const std::u16string& name) {
        for (const Visit& v : visits)
            if (v.name == name) return int32_t(v.code);
        return int32_t(-1);
    };
    const GAttributeComposite* tree = device->settings();

    Walk all;
    const uint32_t visited = device->enumAllForms(visit, &all, tree);
    ASSERT_EQ(visited, all.visits.size());
    for (size_t i = 0; i < all.visits.size(); ++i)
        EXPECT_EQ(all.visits[i].count, i + 1);
    EXPECT_EQ(codeOf(all.visits, u"Index Card"), 0x4000 + int32_t(small) - 1);
    EXPECT_EQ(codeOf(all.visits, u"Poster"), 0x4000 + int32_t(huge) - 1);
    uint16_t a4 = 0;
    ASSERT_EQ(device->mapResourceID(uint16_t(indexOf(*device, u"A4")), &a4), 1);
    EXPECT_EQ(codeOf(all.visits, u"A4"), a4) << "a built-in form goes by its media code";
    size_t unmapped = 0;
    for (size_t i = 0; i < forms.size(); ++i) {
        uint16_t code = 0;
        if (forms[i].builtIn() && device->mapResourceID(uint16_t(i + 1), &code) != 1) ++unmapped;
    }
    EXPECT_EQ(all.visits.size(), forms.size() - unmapped) << "built-in forms without a mapping are left out";

    Walk offered;
    (void)device->enumForms(visit, &offered, 1, tree);
    EXPECT_EQ(codeOf(offered.visits, u"Poster"), -1) << "larger than the largest custom size";
    EXPECT_EQ(codeOf(offered.visits, u"Index Card"), 0x4000 + int32_t(small) - 1);
    Walk unchecked;
    (void)device->enumForms(visit, &unchecked, 0, tree);
    EXPECT_EQ(unchecked.visits.size(), all.visits.size());

    Walk stopped;
    stopped.stopAfter = 2;
    EXPECT_EQ(device->enumAllForms(visit, &stopped, tree), 2u);
    EXPECT_EQ(device->enumAllForms(nullptr, nullptr, tree), 0u);
}

// The spooler's form list comes back whole whatever its length: the usual
// one in one call, a long one after asking its size; a form added after a
// PDEV's set-up is listed at once.
TEST_F(DeviceSettingsTest, TheFormListOfAnyLengthIsReadWhole)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    const std::vector<GDeviceSettingsNT::Form> builtIn = device->formList();
    ASSERT_GT(builtIn.size(), 40u);
    EXPECT_EQ(builtIn.front().name, u"Letter");
    EXPECT_EQ(builtIn.back().name, u"German Legal Fanfold");
    // Each form takes its record and its name: 200 of them are some 20 KB.
    for (int i = 0; i < 200; ++i) {
        const std::string digits = std::to_string(i);
        std::u16string name = u"Quire Sheet Number " + std::u16string(digits.begin(), digits.end());
        FORM_INFO_1W form {FORM_USER, name.data(), {100000 + i, 150000}, {0, 0, 100000 + i, 150000}};
        ASSERT_TRUE(AddFormW(m_printer, 1, reinterpret_cast<LPBYTE>(&form)));
        if (i == 0) {
            EXPECT_EQ(device->formList().back().name, u"Quire Sheet Number 0");
        }
    }
    const std::vector<GDeviceSettingsNT::Form> forms = device->formList();
    ASSERT_EQ(forms.size(), builtIn.size() + 200);
    EXPECT_EQ(forms.front().name, u"Letter");
    EXPECT_EQ(forms.back().name, u"Quire Sheet Number 199");
    EXPECT_EQ(forms.back().size.cx, 100199);
    EXPECT_EQ(device->formCount(), builtIn.size() + 200);
}

// A stored group comes back whole whatever its size: small ones are read in
// one call, one past the usual read size after asking its size; a group
// never stored is none.
TEST_F(DeviceSettingsTest, AStoredGroupOfAnySizeLoadsWhole)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode()));
    const std::string text(120, 'q');
    for (const int entries : {1, 40, 400}) {
        GAttributeComposite group(eAttr_StoredDefinitions);
        for (int i = 0; i < entries; ++i)
            group.insert(new GStringAttribute(RWCString((text + std::to_string(i)).c_str()), 1000 + i));
        ASSERT_EQ(device->storeSettings(group), 1) << entries;
        const std::unique_ptr<GAttributeComposite> loaded(device->loadSettingsForKey(eAttr_StoredDefinitions));
        ASSERT_NE(loaded, nullptr) << entries;
        EXPECT_EQ(loaded->entries(), uint32_t(entries));
        const auto* last = dynamic_cast<const GStringAttribute*>(loaded->findByKey(1000 + entries - 1));
        ASSERT_NE(last, nullptr) << entries;
        EXPECT_EQ(last->value().str(), text + std::to_string(entries - 1));
    }
    EXPECT_EQ(std::unique_ptr<GAttributeComposite>(device->loadSettingsForKey(4242)), nullptr);
}

// A page's media is the pool's media of its code, resolution and turn, with
// edge-to-edge margins when the settings ask for them: asked again, the same
// media; asked after the settings changed, the media of the new settings.
TEST_F(DeviceSettingsTest, APagesMediaFollowsTheSettingsItIsAskedWith)
{
    auto device = newDevice();
    GPdevNT pdev {};
    ASSERT_TRUE(enable(*device, pdev, publicDevMode({{DM_PAPERSIZE, 9}})));
    const auto made = [&](int32_t orientation) {
        return std::unique_ptr<GMedia>(device->createMedia(9, 600, 600, orientation));
    };
    const auto sameMedia = [](const GMedia& a, const GMedia& b) {
        return a.mediaCode() == b.mediaCode() && a.paperSize() == b.paperSize() &&
            a.printableSize() == b.printableSize() && a.printableOrigin() == b.printableOrigin() &&
            a.rotation() == b.rotation();
    };
    const auto upright = made(0);
    ASSERT_NE(upright, nullptr);
    ASSERT_NE(upright->printableOrigin(), GPoint(0, 0)) << "A4 has margins";
    const auto turned = made(90);
    ASSERT_NE(turned, nullptr);
    EXPECT_EQ(turned->rotation(), 90);
    EXPECT_TRUE(sameMedia(*made(0), *upright));
    EXPECT_TRUE(sameMedia(*made(0), *upright));

    // Settings that print edge to edge: the media takes the configuration's
    // edge-to-edge margins.
    std::unique_ptr<GAttributeComposite> edged(dynamic_cast<GAttributeComposite*>(device->settings()->deepCopy()));
    ASSERT_NE(edged, nullptr);
    auto* document = edged->findByKey(eAttr_DocumentSettings);
    ASSERT_NE(document, nullptr);
    delete document->removeByKey(eAttr_EdgeToEdge);
    document->insert(new GValueAttribute(1, eAttr_EdgeToEdge));
    device->setSettings(edged.release());
    const auto edgeToEdge = made(0);
    ASSERT_NE(edgeToEdge, nullptr);
    EXPECT_EQ(edgeToEdge->paperSize(), upright->paperSize());
    EXPECT_FALSE(sameMedia(*edgeToEdge, *upright)) << "the edge-to-edge margins";
    EXPECT_TRUE(sameMedia(*made(0), *edgeToEdge));
}

}  // namespace
}  // namespace kv::test
