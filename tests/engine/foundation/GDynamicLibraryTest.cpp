/*
 * Checks calling functions in a shared library by name. A call loads the library when needed, and
 * load and unload can also be called directly. The loaded state is part of equivalence but not of
 * the saved form, so a restored object begins unloaded. Copies of a loaded object are loaded too,
 * with references of their own.
 */
#include "engine/foundation/GDynamicLibrary.h"

#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

// The test library lies beside the test program.
const RWWString kLibrary(u"kvtestentries");

// Entries take and answer pointer-sized values, so these two helpers carry plain integers through
// void*.
intptr_t asNumber(void* p) { return reinterpret_cast<intptr_t>(p); }
void* asArgument(intptr_t n) { return reinterpret_cast<void*>(n); }

TEST(GDynamicLibraryTest, CallsAnEntryByNameWithItsArgumentArray)
{
    GDynamicLibrary library(kLibrary);
    EXPECT_FALSE(library.isLoaded());
    // The first call does the loading, which is why isLoaded changes across it; 40 + 2 comes back
    // as 42.
    EXPECT_EQ(asNumber(library.call("KvEntrySum", {asArgument(40), asArgument(2)})), 42);
    EXPECT_TRUE(library.isLoaded());
    EXPECT_EQ(asNumber(library.call("KvEntryCount")), 0);
    // A missing entry answers null, which a caller cannot tell from an entry that answers 0, as
    // the one above does.
    EXPECT_EQ(library.call("NoSuchEntry"), nullptr);
    EXPECT_EQ(library.unload(), 1);
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(library.unload(), 0);  // nothing to unload
}

TEST(GDynamicLibraryTest, AMissingLibraryStaysUnloaded)
{
    // Names that carry a directory stay unloaded just like the name of a library that does not
    // exist.
    for (const char16_t* name : {u"kvnosuchlibrary", u"../kvtestentries", u"/usr/lib/libc.so.6"}) {
        GDynamicLibrary library {RWWString(name)};
        EXPECT_EQ(library.call("KvEntrySum", {asArgument(1), asArgument(2)}), nullptr);
        EXPECT_FALSE(library.isLoaded());
    }
}

TEST(GDynamicLibraryTest, ARestoredLibraryStartsUnloadedAndLoadsOnItsNextCall)
{
    GDynamicLibrary library(kLibrary);
    library.setKey(5);
    ASSERT_TRUE(library.load());
    std::ostringstream bytes;
    {
        RWbostream out(bytes);
        library.saveGuts(out);
    }
    // The announced size must agree with the bytes really written.
    EXPECT_EQ(bytes.str().size(), size_t(library.binaryStoreSize()));

    std::istringstream in(bytes.str());
    RWbistream source(in);
    GDynamicLibrary back;
    back.restoreGuts(source);
    ASSERT_TRUE(source.good());
    EXPECT_EQ(back.path(), kLibrary);
    EXPECT_EQ(back.key(), 5);
    EXPECT_FALSE(back.isLoaded());
    EXPECT_EQ(asNumber(back.call("KvEntrySum", {asArgument(1), asArgument(1)})), 2);
    EXPECT_TRUE(back.isLoaded());
}

TEST(GDynamicLibraryTest, EquivalenceIncludesTheLoadedState)
{
    GDynamicLibrary loaded(kLibrary), idle(kLibrary);
    // Equal keys leave the loaded state as the difference under test.
    loaded.setKey(1);
    idle.setKey(1);
    EXPECT_TRUE(loaded.isEquivalent(&idle));
    ASSERT_TRUE(loaded.load());
    EXPECT_FALSE(loaded.isEquivalent(&idle));
    ASSERT_TRUE(idle.load());
    EXPECT_TRUE(loaded.isEquivalent(&idle));
}

TEST(GDynamicLibraryTest, CopiesHoldTheirOwnReference)
{
    GDynamicLibrary library(kLibrary);
    ASSERT_TRUE(library.load());
    {
        GDynamicLibrary copy(library);
        EXPECT_TRUE(copy.isLoaded());
        EXPECT_EQ(copy.key(), 0);
        GDynamicLibrary assigned;
        assigned = library;
        EXPECT_TRUE(assigned.isLoaded());
    }
    // The copies gave back only their own references.
    EXPECT_EQ(asNumber(library.call("KvEntrySum", {asArgument(2), asArgument(3)})), 5);
}

}  // namespace
