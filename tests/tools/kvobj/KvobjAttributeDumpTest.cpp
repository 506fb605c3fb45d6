/*
 * Saves a small tree of attributes in portable form, runs the dump command on the file and
 * compares the whole listing, so that spacing, numbering and key names are all pinned. Three of
 * the keys print with their name in brackets, while 12345 has to come out as a bare number.
 */
#include "tools/kvobj/KvobjCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWpostream.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

TEST(KvobjAttributeDumpTest, AttributeTreesShowTheirKeyNames)
{
    kv::test::TempStateRoot root;
    GAttributeComposite tree(eAttr_DocumentState);
    tree.setSerialNumber(1);
    auto* copies = new GValueAttribute(2, eAttr_Copies);
    copies->setSerialNumber(2);
    auto* pool = new GEnumAttribute(eAttr_MediaPool);
    pool->setSerialNumber(3);
    auto* paper = new GStringAttribute("A4", 12345);  // a key this build does not name
    paper->setSerialNumber(4);
    pool->insert(paper);
    tree.insert(copies);
    tree.insert(pool);

    const std::string path = (root.path() / "settings.txt").string();
    {
        // The inner block ends before the dump runs: the stream's destructor flushes and closes
        // the file, without which the command could read a partial tree.
        std::ofstream file(path, std::ios::binary);
        RWpostream stream(file);
        stream << &tree;
    }
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runKvobj({"dump", path}, out, err), 0) << err.str();
    // Objects are numbered as they are met, children indented below their parent; @4 in the pool's
    // line refers back to object #4 instead of showing it again.
    EXPECT_EQ(out.str(),
        "GAttributeComposite (757) #1 key 246 (eAttr_DocumentState) serial 1 version 1: 1 1 1 2 {#2} {#3}\n"
        "  GValueAttribute (763) #2 key 291 (eAttr_Copies) serial 2 version 1: 1 1 1 2\n"
        "  GEnumAttribute (764) #3 key 189 (eAttr_MediaPool) serial 3 version 1: 1 1 1 1 {#4} 1 @4 776\n"
        "    GStringAttribute (776) #4 key 12345 serial 4 version 1: 1 1 1 \"A4\"\n");
}

}  // namespace
