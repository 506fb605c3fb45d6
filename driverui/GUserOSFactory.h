#pragma once
#include "engine/foundation/GLocaleInfo.h"
#include "engine/host/HostOSFactory.h"
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <mutex>
#include <string>

// The platform services in user mode. Memory and file streams, settings
// stores, machine registry values and object storage are the host's; what
// differs is:
//  - no device objects, output channels, font services or converters (null);
//  - no local time (both records and the offset zero, answer 0);
//  - printer data goes through the owner's printer handle (printerHandle),
//    so every driver object reads and writes its own printer's values, and
//    writes need a handle that may administer the printer;
//  - the temporary directory is the printer's "TempDirectoryLocation", else
//    TMP, else TEMP, else the spool directory;
//  - the driver directory is the spooler's, below it "2", asked once;
//  - locale information comes from the profile section "Intl";
//  - random numbers are the C library's;
//  - locks are GSemaphoreLocks.
// The per-printer answers (objectName, printerHandle) belong to the library
// that derives from it.
class GUserOSFactory : public kv::host::HostOSFactory {
public:
    // Publishes a GSemaphoreLock as the platform lock.
    GUserOSFactory();

    [[nodiscard]] GDriver* createDeviceObject(const GServerKey& key) override;
    [[nodiscard]] GContextHelper* createContextHelper(GHostContext* context) override;
    [[nodiscard]] int localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset) override;
    void setTimeValue(int16_t minutes) override;
    [[nodiscard]] GOutputChannel* createOutputChannel(
        GHostContext* context, const RWWString& name, uint32_t flags) override;
    [[nodiscard]] GBitmapFontManager* createFontService() override;
    [[nodiscard]] GFontMetrics* createFontService2() override;
    [[nodiscard]] GUnicodeConverter* createUnicodeConverter() override;
    RWWString& objectName(RWWString& name, GHostContext* owner) override = 0;
    [[nodiscard]] GLocaleInfo* createLocaleInfo() override;
    // The user's regional settings as the profile section "Intl" holds them,
    // each missing one as in the United States.
    static GLocaleInfo userLocale();
    // Two of them read alone, as the settings pages show every size: the
    // measurement system (1 inches, 0 metric) and the decimal separator.
    static int32_t userMeasure();
    static std::string userDecimalSeparator();
    RWWString& tempDirectory(RWWString& directory, GHostContext* owner) override;
    RWWString& driverDirectory(RWWString& directory) override;
    void seedRandom() override;
    uint32_t random() override;
    [[nodiscard]] int setDWordData(GHostContext* owner, const RWWString& name, uint32_t value) override;
    [[nodiscard]] int setStringData(GHostContext* owner, const RWWString& name, const RWWString& value) override;
    [[nodiscard]] int setBinaryData(
        GHostContext* owner, const RWWString& name, const void* bytes, uint32_t size) override;
    uint32_t dWordData(GHostContext* owner, const RWWString& name, uint32_t fallback) override;
    RWWString& stringData(
        RWWString& value, GHostContext* owner, const RWWString& name, const RWWString& fallback) override;
    [[nodiscard]] int binaryData(
        GHostContext* owner, const RWWString& name, void* buffer, uint32_t size, uint32_t& total) override;
    [[nodiscard]] GLock* createLock() override;

    // The handle the owner's printer data goes through; null when it has none.
    virtual HANDLE printerHandle(GHostContext* owner) = 0;

private:
    std::mutex m_directoryMutex;
    RWWString m_driverDirectory;  // cached at the first successful answer
    bool m_driverDirectoryAsked = false;
};
