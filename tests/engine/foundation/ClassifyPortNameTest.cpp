/*
 * Runs a table of port names through ClassifyPortName and compares the kind it answers, covering
 * letter case, optional colons and near misses.
 */
#include "engine/foundation/ClassifyPortName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ClassifyPortNameTest, TellsPortKindsByName)
{
    // One digit and at most a colon may follow LPT, so LPT1: is parallel while LPT10 and LPT1; are
    // not.
    const struct {
        std::u16string name;
        int kind;
    } cases[] = {
        {u"LPT1:", ePortKind_Parallel},
        {u"lpt2", ePortKind_Parallel},
        {u"LpT9:", ePortKind_Parallel},
        {u"LPT10", ePortKind_Other},
        {u"LPT1;", ePortKind_Other},
        {u"LPTx", ePortKind_Other},
        {u"COM1", ePortKind_Serial},
        {u"com3:", ePortKind_Serial},
        {u"COM", ePortKind_Other},
        {u"\\\\server\\queue", ePortKind_Network},
        {u"\\\\", ePortKind_Network},
        {u"\\single", ePortKind_Other},
        {u"FILE:", ePortKind_File},
        {u"file:", ePortKind_File},
        {u"file", ePortKind_Other},
        {u"FILE:x", ePortKind_Other},
        {u"", ePortKind_Other},
        {u"IP_10.0.0.5", ePortKind_Other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(ClassifyPortName(c.name.c_str()), c.kind);
    }
    // Null gets its own check because a std::u16string row can't be built from it.
    EXPECT_EQ(ClassifyPortName(nullptr), ePortKind_Other);
}

}  // namespace
