#include "tests/render/RenderTestSupport.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GMedia.h"

#include <optional>

namespace kv::test {
namespace {

std::optional<int16_t> valueIn(const MPersistentObject* tree, int32_t key)
{
    const auto* value = dynamic_cast<const GValueAttribute*>(tree != nullptr ? tree->findByKey(key) : nullptr);
    if (value == nullptr) return std::nullopt;
    return value->value();
}

class DeviceSettingsTest : public RenderTest { };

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

}  // namespace
}  // namespace kv::test
