#include "engine/attributes/AttributeKeys.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(AttributeKeysTest, NamesFollowTheNumbers)
{
    const struct {
        int32_t key;
        const char* name;
    } cases[] = {
        {0, "eAttr_None"},
        {63, "eAttr_UiPluginList"},
        {64, "eAttr_AddOnList"},
        {199, "eAttr_PaperSourceList"},  // also eAttr_CopiesRange
        {244, "eAttr_GraphicState"},
        {276, "eAttr_CustomPaperSizes"},  // also eAttr_CustomMediaSizes
        {407, "eAttr_SpoolContextNumber"},
        {909, "eAttr_BookletTable"},
        {950, "eAttr_PrinterValueMap"},
        {913, "eAttr_Key913"},  // a key without a name of its own
        {1, nullptr},
        {951, nullptr},
        {-244, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const char* name = attributeKeyName(c.key);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr);
        } else {
            ASSERT_NE(name, nullptr);
            EXPECT_STREQ(name, c.name);
        }
    }
    static_assert(eAttr_CopiesRange == eAttr_PaperSourceList);
    static_assert(eAttr_DuplexRange == eAttr_PaperSizeList);
    static_assert(eAttr_OrientationList == eAttr_FormList);
    static_assert(eAttr_FitToSizeMode == eAttr_FitToSizeTarget);
    static_assert(eAttr_CustomMediaSizes == eAttr_CustomPaperSizes);
}

TEST(AttributeKeysTest, NamesFindTheirNumbers)
{
    const struct {
        const char* name;
        int32_t key;  // -1: not a key name
    } cases[] = {
        {"eAttr_MediaPool", 189},
        {"MediaPool", 189},
        {"CopiesRange", 199},  // an alias
        {"Key909", 909},       // a former numbered name, as older model sources write it
        {"JobGroup363", 363},
        {"Key913", 913},  // a number without a name of its own
        {"Key0909", -1},
        {"Key9999", -1},  // not a key of the list
        {"Key", -1},
        {"Key9x", -1},
        {"eAttr_BookletTable", 909},
        {"eAttr_CustomMediaSizes", 276},
        {"None", 0},
        {"mediapool", -1},  // names are exact
        {"eAttr_", -1},
        {"", -1},
        {"eAttr_eAttr_MediaPool", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t key = -1;
        const bool found = attributeKeyFromName(c.name, key);
        EXPECT_EQ(found, c.key >= 0);
        EXPECT_EQ(key, c.key);
    }
}

}  // namespace
