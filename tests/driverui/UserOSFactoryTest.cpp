/*
 * Exercises the driver UI's operating-system factory through its GUserOSFactory interface. The
 * fixture installs one factory per test, drives it with two owners whose handles name the same
 * printer, one with the right to write and one without, and deletes it afterwards. What one owner
 * stores the other reads back, so the printer behind the handles is the shared state, not the
 * owner. The semaphore lock is also tested alone, without a factory.
 */
#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTPrinterServices.h"
#include "driverui/GSemaphoreLock.h"

#include "engine/foundation/GHostContext.h"
#include "engine/foundation/GLocaleInfo.h"
#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/GTimeRecord.h"
#include "engine/host/HostOSFactory.h"
#include "platform/ini/Profile.h"
#include "platform/printerdata/PrinterHandle.h"
#include "platform/text/TextConversion.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A driver object as the platform services see it: a printer handle and a
// stored-object file.
class UserServicesOwner final : public GHostContext, public GNTPrinterServices {
public:
    explicit UserServicesOwner(HANDLE handle) : m_handle(handle) { }
    // The return type is a reference, so there is no null to hand back; a call would end the test
    // process.
    GDriver& driver() override { std::abort(); }
    HANDLE printerHandle() override { return m_handle; }
    RWWString& dataFilePath(RWWString& path) override { return path = RWWString(u"/spool/objects.dat"); }
    std::vector<uint8_t> printerDevMode(HANDLE) override { return {}; }
    uint32_t formCount() override { return 0; }
    RWWString formName(uint32_t) override { return RWWString(); }
    int isFormOffered(uint32_t, int16_t, int16_t, int16_t, int) override { return 0; }
    GAttributeComposite* defaultSettings() override { return nullptr; }

private:
    HANDLE m_handle;
};

// Sets or clears an environment variable for the life of the object.
class UserScopedVariable {
public:
    // A null value removes the variable, which is different from setting it to an empty string.
    UserScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // The old text is copied before the change, because setenv and unsetenv may invalidate the
        // pointer getenv returned.
        if (const char* old = std::getenv(name)) m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Objects for the same name may be nested: they are destroyed in reverse order, so each puts
    // back what it found.
    ~UserScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    // Empty when the variable was not set at all, which tells the destructor to unset it again.
    std::optional<std::string> m_old;
};

class UserOSFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::platform::registerPrinterHandle(m_writeHandle, "KV User Printer", true);
        kv::platform::registerPrinterHandle(m_readHandle, "KV User Printer", false);
        // install() returns a factory that is already active, so one left over from an earlier
        // test would otherwise be used unnoticed.
        ASSERT_EQ(GOSFactory::instance(), nullptr);
        m_factory = GDriverUIOSFactory::install();
        ASSERT_NE(m_factory, nullptr);
        // The downcast is not checked at run time; it relies on install() returning a
        // GUserOSFactory.
        m_services = static_cast<GUserOSFactory*>(m_factory);
    }
    // GoogleTest calls this even after a failed assertion in SetUp; m_factory is then still null
    // and the delete does nothing. Deleting the factory must also clear GOSFactory::instance(), or
    // the next SetUp fails.
    void TearDown() override
    {
        delete m_factory;
        kv::platform::unregisterPrinterHandle(m_writeHandle);
        kv::platform::unregisterPrinterHandle(m_readHandle);
    }

    kv::test::TempStateRoot m_root;
    // Here the two values serve only as keys for registering and comparing. They must differ, so
    // that one printer can be reached with two sets of rights.
    HANDLE m_writeHandle = reinterpret_cast<HANDLE>(uintptr_t {0x5151});
    HANDLE m_readHandle = reinterpret_cast<HANDLE>(uintptr_t {0x5252});
    GOSFactory* m_factory = nullptr;
    GUserOSFactory* m_services = nullptr;
    // Members are initialized in declaration order, so the owners have to follow the handles they
    // copy.
    UserServicesOwner m_writer {m_writeHandle};
    UserServicesOwner m_reader {m_readHandle};
};

TEST_F(UserOSFactoryTest, InstallingBesideAnActiveFactoryKeepsItAndItsLock)
{
    GLock* lock = GOSFactory::platformLock();
    ASSERT_NE(dynamic_cast<GSemaphoreLock*>(lock), nullptr);
    EXPECT_EQ(GDriverUIOSFactory::install(), m_factory);
    EXPECT_EQ(GOSFactory::instance(), m_factory);
    EXPECT_EQ(GOSFactory::platformLock(), lock);
}

TEST_F(UserOSFactoryTest, PrinterDataGoesThroughTheOwnersHandle)
{
    EXPECT_EQ(m_services->setStringData(&m_writer, RWWString(u"Name"), RWWString(u"Zweite Ablage")), 1);
    RWWString text;
    // The last argument is the default for a value that cannot be read. It is empty here, so a
    // failed read cannot pass for the stored text.
    EXPECT_EQ(m_services->stringData(text, &m_reader, RWWString(u"Name"), RWWString()).str(), u"Zweite Ablage");

    EXPECT_EQ(m_services->setDWordData(&m_writer, RWWString(u"Count"), 7), 1);
    EXPECT_EQ(m_services->dWordData(&m_reader, RWWString(u"Count"), 0), 7u);

    const GPersistableLong value(4242);
    EXPECT_EQ(m_services->storeObject(&m_writer, RWWString(u"Stored"), &value), 1);
    // The caller owns the loaded object.
    std::unique_ptr<MPersistentObject> back(m_services->loadObject(&m_reader, RWWString(u"Stored")));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<GPersistableLong&>(*back).value(), 4242);

    // A handle without the right to administer the printer writes nothing.
    EXPECT_EQ(m_services->setDWordData(&m_reader, RWWString(u"Count"), 8), 0);
    EXPECT_EQ(m_services->setStringData(&m_reader, RWWString(u"Name"), RWWString(u"x")), 0);
    EXPECT_EQ(m_services->setBinaryData(&m_reader, RWWString(u"Blob"), "ab", 2), 0);
    EXPECT_EQ(m_services->dWordData(&m_writer, RWWString(u"Count"), 0), 7u);

    // An owner that is no driver object, or one without an open printer,
    // has no printer data.
    GHostContext stranger;
    UserServicesOwner closed(nullptr);
    // The cast gives both elements of the braced list the type GHostContext*, without which the
    // loop would not compile.
    for (GHostContext* owner : {&stranger, static_cast<GHostContext*>(&closed)}) {
        EXPECT_EQ(m_services->setDWordData(owner, RWWString(u"Count"), 1), 0);
        // The printer's Count is 7, so getting the default 3 shows that the lookup never reached
        // it.
        EXPECT_EQ(m_services->dWordData(owner, RWWString(u"Count"), 3), 3u);
        EXPECT_EQ(m_services->stringData(text, owner, RWWString(u"Name"), RWWString(u"d")).str(), u"d");
        uint32_t total = 0;
        EXPECT_EQ(m_services->binaryData(owner, RWWString(u"Stored"), nullptr, 0, total), 0);
        EXPECT_EQ(m_services->printerHandle(owner), nullptr);
    }
}

// The sources are added from weakest to strongest, and each must win over those before it: the
// spool directory, TEMP, TMP, then the printer's own TempDirectoryLocation.
TEST_F(UserOSFactoryTest, TemporaryDirectoryComesFromThePrinterThenTheEnvironment)
{
    RWWString directory;
    {
        // Both variables are removed first, since values from the surrounding environment would
        // hide the spool directory.
        UserScopedVariable tmp("TMP", nullptr);
        UserScopedVariable temp("TEMP", nullptr);
        m_services->tempDirectory(directory, &m_writer);
        const std::string spool = kv::platform::utf16ToUtf8(directory.str());
        EXPECT_NE(spool.find("Spool"), std::string::npos) << spool;
        EXPECT_NE(spool.find("Printers"), std::string::npos) << spool;

        UserScopedVariable temp2("TEMP", "/tmp/from-temp");
        EXPECT_EQ(m_services->tempDirectory(directory, &m_writer).str(), u"/tmp/from-temp");
        UserScopedVariable tmp2("TMP", "/tmp/from-tmp");
        EXPECT_EQ(m_services->tempDirectory(directory, &m_writer).str(), u"/tmp/from-tmp");

        ASSERT_EQ(
            m_services->setStringData(&m_writer, RWWString(u"TempDirectoryLocation"), RWWString(u"/var/kv-temp")), 1);
        EXPECT_EQ(m_services->tempDirectory(directory, &m_writer).str(), u"/var/kv-temp");
    }
}

TEST_F(UserOSFactoryTest, NoTimeNoChannelsNoFontsAndNoDeviceObjects)
{
    GTimeRecord local;
    GTimeRecord shifted;
    // Values other than zero go in, so the zeros checked below show that localTime() clears its
    // outputs even when it returns 0.
    local.year = 1999;
    shifted.hour = 3;
    int16_t offset = 5;
    EXPECT_EQ(m_services->localTime(local, shifted, offset), 0);
    EXPECT_EQ(local.year, 0);
    EXPECT_EQ(shifted.hour, 0);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(m_services->createOutputChannel(&m_writer, RWWString(u"doc"), 0), nullptr);
    EXPECT_EQ(m_services->createFontService(), nullptr);
    EXPECT_EQ(m_services->createFontService2(), nullptr);
    EXPECT_EQ(m_services->createUnicodeConverter(), nullptr);
    EXPECT_EQ(m_services->createContextHelper(&m_writer), nullptr);

    RWWString name;
    EXPECT_EQ(m_services->objectName(name, &m_writer).str(), u"/spool/objects.dat");
    GHostContext stranger;
    // The string still holds the path from the call before, so a null result shows that old text
    // is not passed on.
    EXPECT_TRUE(m_services->objectName(name, &stranger).isNull());
    EXPECT_EQ(m_services->printerHandle(&m_writer), m_writeHandle);
}

TEST_F(UserOSFactoryTest, LocaleInformationComesFromTheIntlSection)
{
    std::unique_ptr<GLocaleInfo> defaults(m_services->createLocaleInfo());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->countryCode(), 1);
    EXPECT_EQ(defaults->locale(), 409);
    EXPECT_EQ(defaults->measure(), 1);
    EXPECT_EQ(defaults->longDateFormat(), RWCString("dddd, MMMM dd, yyyy"));
    EXPECT_EQ(defaults->countryName(), RWCString("United States"));

    ASSERT_TRUE(WriteProfileStringA("Intl", "iCountry", "49"));
    ASSERT_TRUE(WriteProfileStringA("Intl", "sDecimal", ","));
    ASSERT_TRUE(WriteProfileStringA("Intl", "iMeasure", "0"));
    // Made after the writes. No time separator was written, so its default must survive beside the
    // changed values.
    std::unique_ptr<GLocaleInfo> german(m_services->createLocaleInfo());
    EXPECT_EQ(german->countryCode(), 49);
    EXPECT_EQ(german->decimalSeparator(), RWCString(","));
    EXPECT_EQ(german->measure(), 0);
    EXPECT_EQ(german->timeSeparator(), RWCString(":"));
}

TEST_F(UserOSFactoryTest, RandomNumbersStayInTheCLibrarysRange)
{
    m_services->seedRandom();
    // Values must lie in 0 to 32767; 200 draws sample that range rather than prove it.
    for (int i = 0; i < 200; ++i)
        EXPECT_LT(m_services->random(), 32768u);
}

TEST(SemaphoreLockTest, ALockTakenOnOneThreadIsReleasedOnAnother)
{
    GSemaphoreLock lock;
    ASSERT_EQ(lock.lock(), 0);
    // Starts at a value unlock() is not expected to return, so a result that was never written
    // fails the check.
    int released = -1;
    std::thread other([&] { released = lock.unlock(); });
    other.join();
    EXPECT_EQ(released, 0);
    // Taking the lock again shows that the other thread's unlock really freed it.
    EXPECT_EQ(lock.lock(), 0);
    EXPECT_EQ(lock.unlock(), 0);
    // Releasing a lock nobody holds fails.
    EXPECT_EQ(lock.unlock(), -2);
}

}  // namespace
