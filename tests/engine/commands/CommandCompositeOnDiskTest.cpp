/*
 * Checks a command list that keeps its records in a file: storing, iterating, searching,
 * extracting, replacing, copying, saving and comparing. The fixture's page() makes a list of four
 * commands in a temporary directory, and recordClasses() reads the file back through the list's
 * iterator, so many expectations compare a sequence of class IDs or its length. Two kinds of state
 * are kept apart throughout: the one set with setState() belongs to the list object, while the one
 * given to assignState() becomes a record in the file. The made flag matters for lifetime, because
 * a list marked that way deletes its file when it is destroyed.
 */
#include "engine/commands/GCommandCompositeOnDisk.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GState.h"
#include "platform/text/TextConversion.h"
#include "tests/engine/commands/CommandTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lets a new expression be passed straight to the calls that take a handle. An object the test
// wants to keep must not go through here, since the handle takes it over.
MHandle<MPersistentObject> held(MPersistentObject* object) { return MHandle<MPersistentObject>(object); }

// The class of every record, in order, through the list's own iterator.
std::vector<RWClassID> recordClasses(const GCommandCompositeOnDisk& list)
{
    std::vector<RWClassID> classes;
    std::unique_ptr<MIterator> it(list.newIterator());
    // Records are reached as handles through MNullIterator, so the general iterator has to be
    // cast. If the cast fails, the expectation is reported and the loop is skipped, giving an
    // empty result. Making the iterator also loads the fonts named by the list's state, which the
    // font test below relies on.
    auto* records = dynamic_cast<MNullIterator*>(it.get());
    EXPECT_NE(records, nullptr);
    // The increment moves first and then tells whether a record is there, so the first pass lands
    // on the first record and an empty list never enters the body.
    while (records != nullptr && ++*records)
        classes.push_back(records->handle()->isA());
    return classes;
}

// A state naming a font file and a context number; an absent value is left out.
GGraphicBundle* spoolState(std::optional<std::string> fontFile, std::optional<std::string> number)
{
    auto* state = new GGraphicBundle;
    if (fontFile) state->insert(new GStringAttribute(fontFile->c_str(), eAttr_SpoolFontFile));
    if (number) state->insert(new GStringAttribute(number->c_str(), eAttr_SpoolContextNumber));
    return state;
}

class CommandCompositeOnDiskTest : public ::testing::Test {
protected:
    // Builds a path and creates nothing; the file appears when a list writes to it.
    RWCString file(const std::string& name) const { return RWCString((m_root.path() / name).c_str()); }
    // A page list of page start, null command, rectangle, page end.
    std::unique_ptr<GCommandCompositeOnDisk> page(const std::string& name, bool made = false)
    {
        auto list = std::make_unique<GCommandCompositeOnDisk>(file(name), 1, 0, made);
        list->storeHandle(held(new GPageStart(0)));
        list->storeHandle(held(new GNullCommand(0)));
        list->storeHandle(held(new GRectangleGraphic(GRect {10, 10, 20, 20}, nullptr, 0)));
        list->storeHandle(held(new GPageEnd(0)));
        return list;
    }

    // Each test gets its own directory, so file names need to differ only within a test. As a
    // fixture member it outlives the lists in the test body, which may still delete their files
    // when they go.
    kv::test::TempStateRoot m_root;
};

TEST_F(CommandCompositeOnDiskTest, StoresOnlyCommandsAndCountsThemAfterClosing)
{
    auto list = page("p.rpg");
    const std::unique_ptr<GPageEnd> kept(new GPageEnd(0));
    list->insert(kept.get());                       // not stored; the caller keeps it
    list->storeHandle(held(new GState(5)));         // not a command
    list->storeHandleFirst(held(new GPageEnd(0)));  // not stored
    // Leaves the records alone: the count after closing is still the 4 that page() stored. None of
    // the refused objects above counts as an error either.
    list->clear();
    EXPECT_EQ(list->error(), 0);
    list->close();
    EXPECT_EQ(list->listState(), MPersistentCompositeOnDisk::eState_Closed);
    EXPECT_EQ(list->entries(), 4u);
    EXPECT_EQ(list->nodeCount(), 4u);
    EXPECT_TRUE(list->isComposite());
    EXPECT_EQ(recordClasses(*list),
        (std::vector<RWClassID> {
            ClassID::GPageStart, ClassID::GNullCommand, ClassID::GRectangleGraphic, ClassID::GPageEnd}));
    // The searches of the root look at the list object, the detects into the file.
    EXPECT_EQ(list->findByClassID(ClassID::GPageStart), nullptr);
    // Detecting reads an object out of the file and leaves its record there, so the count stays at
    // 4. extractByClassID() below takes the record out as well, and the count falls to 3.
    const MHandle<MPersistentObject> start = list->detectByClassID(ClassID::GPageStart);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->isA(), ClassID::GPageStart);
    EXPECT_FALSE(list->detectByClassID(ClassID::GDocumentStart));
    EXPECT_EQ(list->entries(), 4u);
    EXPECT_EQ(list->extractByClassID(ClassID::GNullCommand)->isA(), ClassID::GNullCommand);
    EXPECT_EQ(list->entries(), 3u);
}

TEST_F(CommandCompositeOnDiskTest, KeepsAStoredStateInTheFileApartFromItsOwn)
{
    auto list = page("state.rpg");
    auto* own = new GState(9);
    list->setState(own);
    // The list has a state in memory by now, but both calls look for a state record in the file
    // and find none.
    EXPECT_FALSE(list->storedState());
    EXPECT_FALSE(list->getState());

    list->assignState(held(new GState(3)));
    auto* second = new GState(3);
    second->insert(new GStringAttribute("kept", 1));
    // Replaces the state record written before it: 4 commands and one state give 5 entries, not 6.
    // The first state was empty, so the single entry seen below must come from this one.
    list->assignState(held(second));
    EXPECT_EQ(list->entries(), 5u);
    EXPECT_EQ(list->state(), own);
    // Read twice because storedState() has to leave the record in place. The state was made with
    // key 3 but comes back under eAttr_SpoolRecord, the key it has as a record.
    for (int i = 0; i < 2; ++i) {
        const MHandle<MPersistentObject> stored = list->storedState();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->key(), eAttr_SpoolRecord);
        EXPECT_EQ(stored->entries(), 1u);
    }
    // Unlike storedState(), this takes the record out: a second call finds nothing and the count
    // returns from 5 to 4.
    const MHandle<MPersistentObject> taken = list->getState();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->key(), eAttr_SpoolRecord);
    EXPECT_EQ(taken->entries(), 1u);
    EXPECT_FALSE(list->getState());
    EXPECT_FALSE(list->storedState());
    EXPECT_EQ(list->entries(), 4u);
}

TEST_F(CommandCompositeOnDiskTest, AReplacedChildIsWrittenBackInPlace)
{
    auto list = page("replace.rpg");
    {
        // The inner scope destroys the iterator before the list is examined; by then the list must
        // be closed again.
        std::unique_ptr<MIterator> it(list->newIterator());
        auto& records = dynamic_cast<MNullIterator&>(*it);
        // Three steps pass page start and null command and stop on the rectangle, the record to be
        // replaced.
        ASSERT_TRUE(++records && ++records && ++records);
        EXPECT_EQ(records.handle()->isA(), ClassID::GRectangleGraphic);
        records.replaceHandle(held(new GNullCommand(4)));
    }
    EXPECT_EQ(list->listState(), MPersistentCompositeOnDisk::eState_Closed);
    EXPECT_EQ(recordClasses(*list),
        (std::vector<RWClassID> {
            ClassID::GPageStart, ClassID::GNullCommand, ClassID::GNullCommand, ClassID::GPageEnd}));

    const MHandle<MPersistentObject> end = list->detectByClassID(ClassID::GPageEnd);
    // The object read from the file serves as the pattern, and the return value is the number of
    // records replaced. An empty handle matches nothing and gives 0.
    EXPECT_EQ(list->replaceStoredEquivalent(end, held(new GPageStart(0))), 1);
    EXPECT_EQ(list->replaceStoredEquivalent(MHandle<MPersistentObject>(), held(new GPageStart(0))), 0);
    // The list writes a copy; the caller keeps the object.
    const std::unique_ptr<GPageEnd> replacement(new GPageEnd(0));
    // Key 4 belongs to the null command written through the iterator above, hence one match.
    EXPECT_EQ(list->replaceStoredByKey(4, replacement.get()), 1);
    EXPECT_FALSE(list->detectByClassID(ClassID::GRectangleGraphic));
}

// The state's font file is loaded into the database of the context that its
// number names; anything missing loads nothing.
TEST_F(CommandCompositeOnDiskTest, AnIteratorLoadsTheJobsFontsOnce)
{
    GFontDatabase database(nullptr);
    const RWCString fonts = file("f.rft");
    ASSERT_EQ(database.saveToFile(RWWString(kv::platform::utf8ToUtf16(fonts.str()))), 1);
    GFontDatabase loaded(nullptr);
    // The hooks below are lambdas without captures, which can use static locals but not automatic
    // ones. The target is therefore reached through a static pointer, and the list of handles is
    // static as well.
    static GFontDatabase* target;
    static std::vector<uint32_t> asked;
    target = &loaded;
    asked.clear();
    GFontContextHooks& hooks = GFontContextHooks::current();
    // The hooks are shared by the whole process, so they are copied here and put back at the end
    // of the test.
    const GFontContextHooks saved = hooks;
    hooks.lookupContext = [](uint32_t handle) {
        asked.push_back(handle);
        // The address is just a token that is not null. The fontDatabase hook ignores its
        // argument, so nothing looks behind the pointer.
        return handle == 26 ? reinterpret_cast<GJobContext*>(&asked) : nullptr;
    };
    hooks.fontDatabase = [](GJobContext*) { return target; };

    const struct {
        const char* name;
        std::optional<std::string> fontFile, number;
        // The handles expected to be looked up. The number is read as hexadecimal: "1a" is 1 * 16
        // + 10 = 26, a known context, while "1b" is 27, which is asked for but unknown. "zz" is no
        // number, so no lookup takes place at all.
        std::vector<uint32_t> asked;
    } cases[] = {
        {"no font file", std::nullopt, "1a", {}},
        {"no number", fonts.str(), std::nullopt, {}},
        {"empty font file", "", "1a", {}},
        {"empty number", fonts.str(), "", {}},
        {"not a number", fonts.str(), "zz", {}},
        {"another context", fonts.str(), "1b", {27}},
        {"1a names 26", fonts.str(), "1a", {26}},
    };
    auto list = page("fonts.rpg");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        list->setState(spoolState(c.fontFile, c.number));
        EXPECT_EQ(recordClasses(*list).size(), 4u);
        EXPECT_EQ(asked, c.asked);
    }
    // The last row is the one that names both a file and a known context, so its file is the one
    // loaded.
    EXPECT_EQ(kv::platform::utf16ToUtf8(loaded.loadedFile().str()), fonts.str());
    // A second load of the same name reads nothing: the damaged file is not read.
    kv::test::writeFileBytes(fonts.str(), "damaged");
    EXPECT_EQ(recordClasses(*list).size(), 4u);
    EXPECT_EQ(kv::platform::utf16ToUtf8(loaded.loadedFile().str()), fonts.str());
    hooks = saved;
}

TEST_F(CommandCompositeOnDiskTest, AStoredListReadsItsRecordsAndNeverDeletesTheirFile)
{
    kv::test::FileForm form;
    auto list = page("stored.rpg", true);
    list->setSerialNumber(7);
    list->close();
    const std::string bytes = form.save(list.get());
    // The saved form is 6 bytes longer than the size the list reports for itself. The restore of a
    // whole list depends on this size being exact.
    EXPECT_EQ(list->binaryStoreSize() + 6, bytes.size());
    {
        const MHandle<GCommandCompositeOnDisk> restored(form.restore<GCommandCompositeOnDisk>(bytes).release());
        ASSERT_TRUE(restored);
        EXPECT_EQ(restored->listState(), MPersistentCompositeOnDisk::eState_Closed);
        EXPECT_EQ(recordClasses(*restored).size(), 4u);
        // The flag was set on the list that was saved but must not come back with it. Otherwise
        // the restored list would delete the file at the end of this scope, while the first list
        // still refers to it.
        EXPECT_EQ(restored->list().temporary(), 0);
    }
    EXPECT_TRUE(fs::exists(file("stored.rpg").str()));
    // Every truncation fails without a crash and makes no file appear.
    fs::remove(file("stored.rpg").str());
    // Runs from no bytes up to one byte short of the whole form. The file was removed beforehand,
    // so one created by a partial restore would be noticed.
    for (size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        const auto restored = form.restore<GCommandCompositeOnDisk>(bytes.substr(0, size));
        EXPECT_FALSE(restored);
    }
    EXPECT_FALSE(fs::exists(file("stored.rpg").str()));
    // The list that made its temporary file deletes it when it goes.
    const std::string made = file("made.rpg").str();
    list = page("made.rpg", true);
    list->close();
    list.reset();
    EXPECT_FALSE(fs::exists(made));
}

// A deep copy used to share the original's file: two lists wrote into one
// file, and the first to go deleted the other's records.
TEST_F(CommandCompositeOnDiskTest, ADeepCopyKeepsItsRecordsInAFileOfItsOwn)
{
    auto list = page("deep.rpg", true);
    // Gives the list both kinds of state, one in memory and one as a record, because a deep copy
    // has to carry both.
    list->setState(spoolState("deep.rft", "1"));
    list->assignState(held(new GState(3)));
    const std::vector<RWClassID> classes = recordClasses(*list);
    const uint32_t entries = list->entries();
    MHandle<GCommandCompositeOnDisk> copy(dynamic_cast<GCommandCompositeOnDisk*>(list->deepCopy()));
    ASSERT_TRUE(copy);
    const std::string copyName = copy->list().name().data();
    // The copy gets a new name in the same directory, with access for the owner alone, and is
    // marked temporary so that it removes the file itself.
    EXPECT_NE(copyName, file("deep.rpg").str());
    EXPECT_EQ(fs::path(copyName).parent_path(), m_root.path());
    EXPECT_EQ(kv::test::fileMode(copyName), 0600u);
    EXPECT_EQ(copy->list().temporary(), 1);
    EXPECT_EQ(recordClasses(*copy), classes);
    ASSERT_TRUE(copy->storedState());
    ASSERT_NE(copy->state(), nullptr);
    // A different object with equal contents: the state in memory is duplicated, not shared.
    EXPECT_NE(copy->state(), list->state());
    EXPECT_TRUE(copy->state()->isEquivalent(list->state()));

    // Separation is checked both ways. With 4 commands and the state record the list has 5
    // entries; the copy grows to 6 while the list stays at 5, and the copy keeps its 6 after the
    // list and its file are gone.
    copy->storeHandle(held(new GPageEnd(0)));
    EXPECT_EQ(copy->entries(), entries + 1);
    EXPECT_EQ(list->entries(), entries);
    list->close();
    list.reset();
    EXPECT_FALSE(fs::exists(file("deep.rpg").str()));
    EXPECT_EQ(copy->entries(), entries + 1);
    copy->close();
    // On this handle release() lets the object go, unlike the call of that name on unique_ptr. The
    // list is destroyed here and takes its file with it.
    copy.release();
    EXPECT_FALSE(fs::exists(copyName));

    // Nowhere to make the copy's file: no copy, and the original keeps its records.
    auto stray = std::make_unique<GCommandCompositeOnDisk>(file("gone/deep.rpg"), 1, 0);
    EXPECT_EQ(stray->deepCopy(), nullptr);
}

TEST_F(CommandCompositeOnDiskTest, EquivalenceComparesTheStateAndTheFileNotTheRecords)
{
    auto list = page("eq.rpg");
    // The copy constructor keeps the same file, unlike deepCopy(), and so the two compare equal.
    const GCommandCompositeOnDisk copy(*list);
    EXPECT_TRUE(list->isEquivalent(list.get()));
    EXPECT_TRUE(copy.isEquivalent(list.get()));
    // Holds the same four commands as the first list, yet is not equivalent, because its file is
    // another one.
    auto other = page("other.rpg");
    EXPECT_FALSE(other->isEquivalent(list.get()));
    const GPageEnd end(0);
    EXPECT_FALSE(list->isEquivalent(&end));
    EXPECT_EQ(list->accept(nullptr), 0);
}

}  // namespace
