/*
 * Covers a list of strings that keeps its own copies, counts positions from 1 and holds at most
 * 255 entries. Add answers 1 when it stored the string and 0 when it refused.
 */
#include "platform/kvcommon/CISStringList.h"

#include <gtest/gtest.h>

#include <string>

TEST(CISStringListTest, FindIsOneBasedOverCopiedStrings)
{
    CISStringList list;
    std::string text = "KV Quillmark";
    ASSERT_EQ(list.Add(text.c_str()), 1);
    ASSERT_EQ(list.Add("second"), 1);
    // Overwrites the caller's string to show that the list did not keep its pointer.
    text = "changed";
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Find(0), nullptr);
    EXPECT_STREQ(list.Find(1), "KV Quillmark");
    EXPECT_STREQ(list.Find(2), "second");
    EXPECT_EQ(list.Find(3), nullptr);
    EXPECT_EQ(list.Add(nullptr), 0);
}

TEST(CISStringListTest, HoldsAtMost255Strings)
{
    CISStringList list;
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(list.Add(std::to_string(i).c_str()), 1);
    EXPECT_EQ(list.Add("one too many"), 0);
    EXPECT_EQ(list.Count(), 255);
}

TEST(CISStringListTest, PresenceIgnoresLetterCase)
{
    CISStringList list;
    ASSERT_EQ(list.Add("KV Quillmark Q80 PS"), 1);
    EXPECT_EQ(CSIsStringPresent(&list, "kv quillmark q80 ps"), 1);
    // A leading part is no match; the whole string is compared.
    EXPECT_EQ(CSIsStringPresent(&list, "KV Quillmark Q80"), 0);
    EXPECT_EQ(CSIsStringPresent(nullptr, "x"), 0);
    EXPECT_EQ(CSIsStringPresent(&list, nullptr), 0);
}

TEST(CISStringListTest, ReplaceLeavesOneEntryOrNone)
{
    CISStringList path;
    ASSERT_EQ(path.Add("SOFTWARE"), 1);
    ASSERT_EQ(path.Add("Korvane"), 1);
    EXPECT_EQ(path.Replace("SYSTEM"), 1);
    EXPECT_EQ(path.Count(), 1);
    EXPECT_STREQ(path.Find(1), "SYSTEM");
    // The 0 does not mean that nothing happened: the old entries are gone.
    EXPECT_EQ(path.Replace(nullptr), 0);
    EXPECT_EQ(path.Count(), 0);
    EXPECT_EQ(path.Find(1), nullptr);
    EXPECT_EQ(path.Add("again"), 1) << "the list is usable after being emptied";
}
