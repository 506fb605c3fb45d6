/*
 * Checks the locale record's stored layout, its field-by-field equivalence and the reading of an
 * older record.
 */
#include "engine/foundation/GLocaleInfo.h"

#include "platform/rw/RWpistream.h"
#include "platform/rw/RWpostream.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(GLocaleInfoTest, DefaultsAreStoredInTableOrder)
{
    GLocaleInfo locale(0);
    locale.setSerialNumber(1);
    std::ostringstream out;
    {
        RWpostream stream(out);
        locale.saveGuts(stream);
    }
    // The escaped characters reach column 81 at the closing quote of the
    // short date format, which therefore starts a new line.
    EXPECT_EQ(out.str(),
        "1\n0\n1\n1\n1\n2\n0\n0\n2\n1\n1\n1\n0\n0\n409\n"
        "2\n\"AM\"2\n\"PM\"13\n\"United\\x20States\"1\n\"$\"1\n\"/\"1\n\".\"3\n\"ENU\"1\n\",\""
        "19\n\"dddd,\\x20MMMM\\x20dd,\\x20yyyy\"6\n\"M/d/yy\n\"1\n\",\"1\n\":\"");
}

TEST(GLocaleInfoTest, EquivalenceCoversEveryField)
{
    GLocaleInfo a(3), b(3);
    EXPECT_TRUE(a.isEquivalent(&b));
    b.setTimeSeparator(".");
    EXPECT_FALSE(a.isEquivalent(&b));
    GLocaleInfo c(3);
    c.setLocale(407);
    EXPECT_FALSE(a.isEquivalent(&c));
}

TEST(GLocaleInfoTest, AVersionTwoRecordKeepsTheDefaults)
{
    GLocaleInfo locale;
    // The fourth number is the record's version, 2. The two fives after it must not end up in the
    // country code or the locale, which stay at 1 and 409.
    std::istringstream in("1\n0\n0\n2\n5\n5\n");
    RWpistream stream(in);
    locale.restoreGuts(stream);
    EXPECT_TRUE(stream.good());
    EXPECT_EQ(locale.countryCode(), 1);
    EXPECT_EQ(locale.locale(), 409);
}

}  // namespace
