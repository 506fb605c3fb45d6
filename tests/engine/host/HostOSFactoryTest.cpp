/*
 * Checks the host's factory for operating system services: printer data, temporary files, local
 * time, locks and registry values. The fixture installs a new factory over a temporary state root
 * and reaches printer data through a context that carries the printer's name. Many tests write by
 * one route and read by another, such as a child process, a PrinterDataStore or the registry
 * calls, so that the stored form is tested and not just the round trip. Reads of numbers and texts
 * take a default, which comes back when the value is missing or of another type.
 */
#include "engine/host/HostOSFactory.h"

#include "engine/foundation/GLock.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/host/HostPrinterContext.h"
#include "platform/host/HostConfig.h"
#include "platform/printerdata/PrinterDataStore.h"
#include "platform/registry/Registry.h"
#include "platform/text/TextConversion.h"
#include "tests/support/ChildProcesses.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <thread>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

using kv::host::HostOSFactory;
using kv::host::HostPrinterContext;

class HostOSFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_factory = new HostOSFactory;
        // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs and
        // deletes the factory.
        ASSERT_TRUE(GOSFactory::install(m_factory));
    }
    // The fixture owns the factory. Deleting it here, before the members are destroyed, means it
    // goes while the temporary state root still exists.
    void TearDown() override { delete m_factory; }

    // Declared first, so it is set up before the other members and destroyed after them.
    kv::test::TempStateRoot m_root;
    HostOSFactory* m_factory = nullptr;
    HostPrinterContext m_printer {u"KV Host Printer"};
};

TEST_F(HostOSFactoryTest, AValueStoredByOneProcessIsReadByAnother)
{
    ASSERT_TRUE(kv::test::runInChild([] {
        // The child starts its own services over the same state root.
        auto* services = new HostOSFactory;
        HostPrinterContext printer(u"kv host printer");  // names compare without case
        const GPersistableLong value(-123456);
        // The count is written only if the object was stored, and a failure of either makes the
        // child report false.
        const bool stored = services->storeObject(&printer, RWWString(u"Settings"), &value) == 1 &&
            services->setDWordData(&printer, RWWString(u"Count"), 77) == 1;
        delete services;
        return stored;
    }));

    // The caller owns the loaded object.
    std::unique_ptr<MPersistentObject> back(m_factory->loadObject(&m_printer, RWWString(u"Settings")));
    ASSERT_NE(back, nullptr);
    // The cast is unchecked and relies on the child having stored a GPersistableLong under this
    // name.
    EXPECT_EQ(static_cast<GPersistableLong&>(*back).value(), -123456);
    // The default of 0 differs from the stored 77, so a value that was not found cannot pass.
    EXPECT_EQ(m_factory->dWordData(&m_printer, RWWString(u"Count"), 0), 77u);
}

TEST_F(HostOSFactoryTest, ValuesOfAnotherTypeOrSizeGiveTheDefault)
{
    ASSERT_EQ(m_factory->setStringData(&m_printer, RWWString(u"Text"), RWWString(u"hi")), 1);
    // In UTF-16 the text "hi" takes four bytes, as many as a DWORD, so its size alone would not
    // rule it out; the type has to be checked.
    EXPECT_EQ(m_factory->dWordData(&m_printer, RWWString(u"Text"), 5), 5u);
    RWWString text;
    EXPECT_EQ(m_factory->stringData(text, &m_printer, RWWString(u"Text"), RWWString()).str(), u"hi");
    ASSERT_EQ(m_factory->setDWordData(&m_printer, RWWString(u"Word"), 1), 1);
    EXPECT_EQ(m_factory->stringData(text, &m_printer, RWWString(u"Word"), RWWString(u"d")).str(), u"d");
    ASSERT_EQ(m_factory->setStringData(&m_printer, RWWString(u"Empty"), RWWString()), 1);
    // A stored empty text reads like a missing one and gives the default.
    EXPECT_EQ(m_factory->stringData(text, &m_printer, RWWString(u"Empty"), RWWString(u"d")).str(), u"d");
    // Other writers store a text with its terminating NUL: it is not part of the text.
    kv::platform::PrinterDataStore store("KV Host Printer");
    // "ok" in little-endian UTF-16 with two zero bytes at the end, written straight to the store
    // and not through the factory.
    const uint8_t terminated[] = {'o', 0, 'k', 0, 0, 0};
    ASSERT_EQ(store.set(u"Terminated", REG_SZ, terminated), ERROR_SUCCESS);
    EXPECT_EQ(m_factory->stringData(text, &m_printer, RWWString(u"Terminated"), RWWString()).str(), u"ok");

    // No printer behind the context: writes fail, reads give defaults.
    EXPECT_EQ(m_factory->setDWordData(nullptr, RWWString(u"Word"), 1), 0);
    EXPECT_EQ(m_factory->dWordData(nullptr, RWWString(u"Word"), 9), 9u);
    uint32_t total = 0;
    // Even a size query fails without a printer.
    EXPECT_EQ(m_factory->binaryData(nullptr, RWWString(u"Word"), nullptr, 0, total), 0);
}

TEST_F(HostOSFactoryTest, TemporaryFilesGoWhereThePrinterSaysOrToTheHostsDirectory)
{
    RWWString directory;
    const auto hostTemp = kv::platform::HostConfig::tempDirectory();
    // The printer has no directory of its own yet, so the host's is used.
    EXPECT_EQ(m_factory->tempDirectory(directory, &m_printer).str(), kv::platform::utf8ToUtf16(hostTemp.string()));

    const auto chosen = m_root.path() / "printer-temp";
    std::filesystem::create_directories(chosen);
    // Stored with a slash at the end; the directory comes back without it, as the comparison below
    // shows.
    ASSERT_EQ(m_factory->setStringData(&m_printer, RWWString(u"TempDirectoryLocation"),
                  RWWString(kv::platform::utf8ToUtf16(chosen.string() + "/"))),
        1);
    m_factory->tempDirectory(directory, &m_printer);
    EXPECT_EQ(directory.str(), kv::platform::utf8ToUtf16(chosen.string()));

    // Names are made there exclusively, private to the user.
    RWWString first, second;
    // This creates the file and does not just choose a name: stat finds it below. The same pattern
    // used twice must therefore give two names.
    m_factory->uniqueFileName(first, directory, RWWString(u"&&&&.pg"), 1);
    m_factory->uniqueFileName(second, directory, RWWString(u"&&&&.pg"), 1);
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(first, second);
    const std::filesystem::path made(kv::platform::utf16ToUtf8(first.str()));
    EXPECT_EQ(made.parent_path(), chosen);
    struct stat info { };
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type. 0600 lets the owner read and
    // write and gives others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(m_factory->createFile(first), 0);  // never over an existing file
    EXPECT_EQ(m_factory->fileExists(first), 1);
}

TEST_F(HostOSFactoryTest, LocalTimeIsShiftedBackByTheKeptOffset)
{
    // Minutes: none, forward, backward, more than a day (1500) and not a whole hour.
    const int16_t offsets[] = {0, 60, -90, 25 * 60, 59};
    for (int16_t offset : offsets) {
        SCOPED_TRACE(offset);
        m_factory->setTimeValue(offset);
        GTimeRecord local, shifted;
        int16_t reported = 0;
        ASSERT_EQ(m_factory->localTime(local, shifted, reported), 1);
        EXPECT_EQ(reported, offset);
        const int localMinutes = local.hour * 60 + local.minute;
        // In C++ the remainder of a negative number is negative, so a day is added and the
        // remainder taken again. At 00:30 with offset 60 this is -30, then 1410, which is 23:30;
        // offset 1500 gives the same.
        const int expected = ((localMinutes - offset) % 1440 + 1440) % 1440;
        EXPECT_EQ(shifted.hour * 60 + shifted.minute, expected);
        // Only the clock time wraps. The day is not moved, even when the shift crosses midnight.
        EXPECT_EQ(shifted.day, local.day);
        EXPECT_EQ(local.milliseconds, 0);
    }
}

TEST_F(HostOSFactoryTest, LocksAreSemaphoresOfOne)
{
    // The caller owns the lock it gets from the factory.
    std::unique_ptr<GLock> lock(m_factory->createLock());
    EXPECT_EQ(lock->unlock(), -2);  // not held
    EXPECT_EQ(lock->lock(), 0);
    EXPECT_EQ(lock->unlock(), 0);
    // Not owned by a thread: another thread may release what this one took.
    EXPECT_EQ(lock->lock(), 0);
    // Starts at a value that is not success, so the check passes only if the thread's unlock
    // returned 0. The join comes before the read, so the two do not race.
    int released = -1;
    std::thread([&] { released = lock->unlock(); }).join();
    EXPECT_EQ(released, 0);
    // Taking it again shows that the other thread's release really freed it.
    EXPECT_EQ(lock->lock(), 0);
    EXPECT_EQ(lock->unlock(), 0);
    EXPECT_NE(GOSFactory::platformLock(), nullptr);
}

TEST_F(HostOSFactoryTest, RegistryValuesComeFromTheMachineKeys)
{
    HKEY key = nullptr;
    // The values are written with the registry calls themselves, so the factory's reads are
    // checked against data it did not write.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Korvane\\KV QD Drivers", 0, nullptr, 0, KEY_ALL_ACCESS,
                  nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD flag = 1;
    ASSERT_EQ(RegSetValueExW(key, u"EnableDevmodeAppflag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&flag), 4),
        ERROR_SUCCESS);
    const char16_t text[] = u"abc";
    // sizeof counts the terminating NUL, so 8 bytes are stored, yet the text must read back as the
    // three letters.
    ASSERT_EQ(RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
    RegCloseKey(key);

    const RWWString path(u"SOFTWARE\\Korvane\\KV QD Drivers");
    EXPECT_EQ(m_factory->registryDWord(path, RWWString(u"EnableDevmodeAppflag"), 0), 1u);
    // The name exists but holds a text, so the number read falls back to its default of 7.
    EXPECT_EQ(m_factory->registryDWord(path, RWWString(u"Name"), 7), 7u);
    EXPECT_EQ(m_factory->registryString(path, RWWString(u"Name"), RWWString()).str(), u"abc");
    EXPECT_EQ(m_factory->registryString(path, RWWString(u"None"), RWWString(u"d")).str(), u"d");
    EXPECT_EQ(m_factory->registryKeyExists(path), 1);
    EXPECT_EQ(m_factory->registryKeyExists(RWWString(u"SOFTWARE\\Nobody")), 0);
}

}  // namespace
