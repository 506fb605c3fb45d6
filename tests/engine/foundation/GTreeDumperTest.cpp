/*
 * Compares the text that DumpTree writes through a GTreeDumper with a string built from the live
 * objects' addresses and class IDs. The edge cases are a null object, which still yields a line
 * and the answer 1, and a failed stream or missing dumper, which yields 0.
 */
#include "engine/foundation/GTreeDumper.h"

#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentComposite.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// The library decides how a stream prints a pointer, so the expected text goes through the same
// operator instead of assuming a format.
std::string addressOf(const void* object)
{
    std::ostringstream text;
    text << object;
    return text.str();
}

TEST(GTreeDumperTest, WritesOneIndentedLinePerObject)
{
    auto* root = new MPersistentComposite(7);
    // This handle is the single reference behind the root's R=1, and it frees the tree when the
    // test ends.
    MHandle<MPersistentComposite> holder(root);
    auto* anonymous = new GPersistableLong(5);
    auto* keyed = new GPersistableLong(6);
    // Keys are printed unsigned, so -1 appears as 4294967295.
    keyed->setKey(-1);
    root->insert(anonymous);
    root->insert(keyed);

    std::ostringstream out;
    GTreeDumper dumper(&out);
    EXPECT_EQ(DumpTree(root, 0, &dumper), 1);

    const std::string expected = "  (7) =  (752) @ " + addressOf(root) +
        " R=1\n"
        "  | kAnonymousID (0) =  (" +
        std::to_string(anonymous->isA()) + ") @ " + addressOf(anonymous) +
        " R=1\n"
        "  |  (4294967295) =  (" +
        std::to_string(keyed->isA()) + ") @ " + addressOf(keyed) + " R=1\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(GTreeDumperTest, NullObjectsAndFailedStreams)
{
    std::ostringstream out;
    GTreeDumper dumper(&out);
    EXPECT_EQ(DumpTree(nullptr, 2, &dumper), 1);
    EXPECT_EQ(out.str(), "  |  |NULL Composite!\n");

    // A failed stream stops the walk.
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    GTreeDumper stopped(&broken);
    GPersistableLong leaf(1);
    EXPECT_EQ(DumpTree(&leaf, 0, &stopped), 0);
    EXPECT_EQ(DumpTree(&leaf, 0, nullptr), 0);
}

}  // namespace
