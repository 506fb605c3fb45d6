/*
 * Exercises the services a host factory builds on its primitive calls: unique file names, locks
 * made on demand, replacement of the active factory, and storage of objects and settings.
 * ScriptedFactory replaces the random numbers, the file checks and the locks with scripted ones
 * that count their calls, so names and call counts can be predicted exactly. OSFactoryTest owns
 * one such factory and deletes it after the test. The storage tests instead write through the
 * fixture's own factory and read the result back.
 */
#include "engine/foundation/osfactry.h"

#include "engine/foundation/GBinaryData.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GPrinterDataStore.h"
#include "tests/engine/foundation/HostFactoryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

using kv::test::HostFactoryFixture;

// A lock that counts its calls and can be told to fail.
class CountingLock final : public GLock {
public:
    int unlock() override
    {
        // The call is counted before the result is chosen, so a failing unlock counts as well.
        ++unlocks;
        return failUnlock ? -2 : 0;
    }
    int lock() override
    {
        ++locks;
        return failLock ? -1 : 0;
    }
    int locks = 0, unlocks = 0;
    bool failLock = false, failUnlock = false;
};

// The host's services with a scripted generator and file system, a
// backslash separator and a counting platform lock.
class ScriptedFactory : public kv::host::HostOSFactory {
public:
    ScriptedFactory()
    {
        // The test keeps its own pointer to the lock it hands over, to read the counts and switch
        // on failures later.
        platform = new CountingLock;
        setPlatformLock(platform);
    }
    ~ScriptedFactory() override
    {
        // The flag lives in the test, so it has to outlast the factory.
        if (destroyed) *destroyed = true;
    }
    void seedRandom() override { ++seeds; }
    // The draws are used in turn and start again at the end. The check for an empty list also
    // keeps the remainder from dividing by zero.
    uint32_t random() override { return draws.empty() ? 0 : draws[next++ % draws.size()]; }
    // The first `existing` calls report a taken name and later ones a free name. With existing =
    // 2, calls 1 and 2 return 1 and call 3 returns 0.
    int fileExists(const RWWString&) override { return ++existsCalls <= existing ? 1 : 0; }
    int createFile(const RWWString&) override { return 1; }
    char16_t pathSeparator() const override { return u'\\'; }
    GLock* createLock() override
    {
        ++locksMade;
        return new CountingLock;
    }

    CountingLock* platform;
    std::vector<uint32_t> draws;
    size_t next = 0;
    int seeds = 0, existing = 0, existsCalls = 0, locksMade = 0;
    bool* destroyed = nullptr;
};

// The factory is made on first use, not in SetUp, so a test can decide when its construction
// happens or assign m_factory itself. TearDown then deletes whatever is there, and null is fine.
class OSFactoryTest : public ::testing::Test {
protected:
    void TearDown() override { delete m_factory; }
    ScriptedFactory& scripted()
    {
        if (!m_factory) m_factory = new ScriptedFactory;
        return *m_factory;
    }
    ScriptedFactory* m_factory = nullptr;
};

std::u16string unique(GOSFactory& f, const std::u16string& dir, const std::u16string& pattern)
{
    RWWString name;
    return f.uniqueFileName(name, RWWString(dir), RWWString(pattern), 0).str();
}

TEST_F(OSFactoryTest, UniqueFileNamesJoinTheDirectoryOnceAndDrawBase36Digits)
{
    ScriptedFactory& f = scripted();
    // A draw is reduced modulo 36, so 36 gives 0. The first name uses three draws, the second the
    // remaining 9, and the third starts over with 35 and 10.
    f.draws = {35, 10, 36, 9};  // Z, A, 0, 9
    const struct {
        std::u16string dir, pattern, expected;
    } cases[] = {
        {u"C:\\spool\\", u"p&&.&x", u"C:\\spool\\pZA.0x"},
        {u"C:\\spool", u"&.pg", u"C:\\spool\\9.pg"},
        {u"", u"&&", u"ZA"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected.begin(), c.expected.end()));
        EXPECT_EQ(unique(f, c.dir, c.pattern), c.expected);
    }
    EXPECT_EQ(f.seeds, 1);  // seeded once for every name
}

TEST_F(OSFactoryTest, UniqueFileNameUsesTheDefaultTemplateAndCutsLongOnes)
{
    ScriptedFactory& f = scripted();
    f.draws = {1};
    EXPECT_EQ(unique(f, u"", u""), u"11111111.111");
    // A pattern without & takes no draws, so the length shows the cut alone.
    EXPECT_EQ(unique(f, u"", std::u16string(400, u'x')).size(), GOSFactory::kMaxTemplateChars);
}

TEST_F(OSFactoryTest, UniqueFileNameRetriesTakenNamesThenGivesUp)
{
    ScriptedFactory& f = scripted();
    f.draws = {0, 1, 2};
    f.existing = 2;
    // Draws 0 and 1 give names reported as taken, and the third attempt, 2, is free.
    EXPECT_EQ(unique(f, u"", u"&"), u"2");
    f.existing = 1'000'000;
    // The call count runs on from the first part, so it must restart for the limit to be measured.
    // The failed search returns an empty name, without even the directory.
    f.existsCalls = 0;
    EXPECT_EQ(unique(f, u"d", u"&"), u"");
    EXPECT_EQ(f.existsCalls, GOSFactory::kMaxNameAttempts);
}

TEST_F(OSFactoryTest, EnsureLockMakesOneLockUnderThePlatformLock)
{
    ScriptedFactory& f = scripted();
    GLock* mine = nullptr;
    f.ensureLock(mine);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(f.locksMade, 1);
    EXPECT_EQ(f.platform->locks, 1);
    EXPECT_EQ(f.platform->unlocks, 1);
    // A lock already made is kept, and the platform lock is not taken.
    GLock* before = mine;
    f.ensureLock(mine);
    EXPECT_EQ(mine, before);
    EXPECT_EQ(f.locksMade, 1);
    EXPECT_EQ(f.platform->locks, 1);
    // The lock belongs to the caller that asked for it, not to the factory.
    delete mine;
}

TEST_F(OSFactoryTest, PlatformLockFailuresAreFatal)
{
    // In this style the child process runs the test afresh from the start, instead of continuing
    // from a fork in the middle of it. The factory and its failure flags exist only in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ScriptedFactory& f = scripted();
            f.platform->failLock = true;
            GLock* mine = nullptr;
            f.ensureLock(mine);
        },
        "osfactry.*Error id = 301");
    // The unlock fails only after the lock was taken and mine was made, and it has an error number
    // of its own.
    EXPECT_DEATH(
        {
            ScriptedFactory& f = scripted();
            f.platform->failUnlock = true;
            GLock* mine = nullptr;
            f.ensureLock(mine);
        },
        "osfactry.*Error id = 302");
}

TEST_F(OSFactoryTest, ASecondFactoryDeletesTheFirstAndActiveFollows)
{
    bool firstGone = false;
    auto* first = new ScriptedFactory;
    first->destroyed = &firstGone;
    ASSERT_TRUE(GOSFactory::install(first));
    EXPECT_FALSE(GOSFactory::install(first));  // once only
    EXPECT_EQ(GOSFactory::instance(), first);
    // Constructing the second factory deletes the installed one, so first dangles from here on and
    // must not be deleted again. The new factory's platform lock is in force at once, but
    // instance() stays null because the new factory has not been installed.
    m_factory = new ScriptedFactory;
    EXPECT_TRUE(firstGone);
    // The deleted factory is no longer handed out.
    EXPECT_EQ(GOSFactory::instance(), nullptr);
    EXPECT_EQ(GOSFactory::platformLock(), m_factory->platform);
}

class ObjectDataTest : public HostFactoryFixture { };

TEST_F(ObjectDataTest, StoredObjectsComeBackWhole)
{
    auto* bytes = new uint8_t[1000];
    // Since 7 is odd, i * 7 modulo 256 takes all 256 byte values within the first 256 steps, so
    // each value that needs escaping occurs.
    for (int i = 0; i < 1000; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    const GBinaryData block(bytes, 1000, 1, 42);
    // Escaped bytes make the portable text larger than the first buffer.
    ASSERT_EQ(factory().storeObject(&m_printer, RWWString(u"Block"), &block), 1);
    std::unique_ptr<MPersistentObject> back(factory().loadObject(&m_printer, RWWString(u"Block")));
    ASSERT_NE(back, nullptr);
    // The class has to be settled before the static cast, and the length before 1000 bytes are
    // compared; a mismatch in either ends the test here.
    ASSERT_EQ(back->isA(), block.isA());
    const auto& restored = static_cast<const GBinaryData&>(*back);
    ASSERT_EQ(restored.length(), 1000u);
    EXPECT_TRUE(std::equal(restored.data(), restored.data() + 1000, bytes));
    EXPECT_EQ(restored.key(), 42);

    EXPECT_EQ(factory().loadObject(&m_printer, RWWString(u"Missing")), nullptr);
    EXPECT_EQ(factory().storeObject(&m_printer, RWWString(u"Null"), nullptr), 0);
}

TEST_F(ObjectDataTest, SettingsStoresNameNumberedValuesByTheirDecimalText)
{
    std::unique_ptr<GSettingsStore> store(factory().newSettingsStore(&m_printer));
    const GPersistableLong value(-77);
    ASSERT_EQ(store->storeObjectByNumber(-5, &value), 1);
    uint32_t total = 0;
    // A null buffer of size 0 is enough to learn that an entry exists under the text name. The
    // next lines go the other way: stored by name, loaded by number.
    EXPECT_EQ(factory().binaryData(&m_printer, RWWString(u"-5"), nullptr, 0, total), 1);
    ASSERT_EQ(factory().storeObject(&m_printer, RWWString(u"353"), &value), 1);
    std::unique_ptr<MPersistentObject> back(store->loadObjectByNumber(353));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<GPersistableLong&>(*back).value(), -77);

    EXPECT_EQ(store->setDWordValue(RWWString(u"Count"), 9), 1);
    EXPECT_EQ(store->dWordValue(RWWString(u"Count"), 0), 9u);
    EXPECT_EQ(store->setStringValue(RWWString(u"Name"), RWWString(u"abc")), 1);
    EXPECT_EQ(store->stringValue(RWWString(u"Name"), RWWString()).str(), u"abc");
    EXPECT_EQ(store->stringValue(RWWString(u"Other"), RWWString(u"dflt")).str(), u"dflt");
}

}  // namespace
