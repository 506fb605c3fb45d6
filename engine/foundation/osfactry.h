#pragma once
#include "platform/rw/RWWString.h"

#include <cstddef>
#include <cstdint>

class GDriver;
class GServerKey;
class GHostContext;
class GContextHelper;
class GBitmapFontManager;
class GFontMetrics;
class GUnicodeConverter;
class GOutputChannel;
class GPlatformInfo;
class GInputStreamWrapper;
class GOutputStreamWrapper;
class GLocaleInfo;
class GLock;
class GSettingsStore;
class MPersistentObject;
struct GTimeRecord;

// The platform services: everything the engine needs of its host (object
// creation, output channels, streams, locks, time, temporary files, printer
// data and machine registry values). Each host derives one implementation,
// makes it on the heap at start-up and publishes it with install; the engine
// reaches it through instance.
//
// The engine owns the most recently constructed factory: constructing a
// factory deletes the previous one, and library unload deletes the last.
class GOSFactory {
public:
    GOSFactory();
    // Deletes the platform lock; a factory that was active or owned stops
    // being so.
    virtual ~GOSFactory();
    GOSFactory(const GOSFactory&) = delete;
    GOSFactory& operator=(const GOSFactory&) = delete;

    // The active factory, null before a host installed one.
    static GOSFactory* instance();
    // Makes `factory` active when none is; answers whether it did.
    static bool install(GOSFactory* factory);
    // Stops `factory` being the active one (host unload).
    static void withdraw(GOSFactory* factory);
    // The lock that serialises ensureLock, set by the host's factory.
    static GLock* platformLock();

    [[nodiscard]] virtual GDriver* createDriverObject(const GServerKey& key) = 0;
    [[nodiscard]] virtual GDriver* createDeviceObject(const GServerKey& key) = 0;
    // A replacement for a registered device after a fatal error.
    virtual GDriver* identity(GDriver* device);
    [[nodiscard]] virtual GContextHelper* createContextHelper(GHostContext* context) = 0;
    // The local time, the same time moved back by the offset, and the offset
    // in minutes east of GMT; 1 on success, 0 when no time is available.
    [[nodiscard]] virtual int localTime(GTimeRecord& local, GTimeRecord& shifted, int16_t& offset) = 0;
    virtual void setTimeValue(int16_t minutes);
    [[nodiscard]] virtual GOutputChannel* createOutputChannel(
        GHostContext* context, const RWWString& name, uint32_t flags) = 0;
    virtual GPlatformInfo& platformInfo(GPlatformInfo& info);
    [[nodiscard]] virtual GBitmapFontManager* createFontService() = 0;
    [[nodiscard]] virtual GFontMetrics* createFontService2() = 0;
    [[nodiscard]] virtual GUnicodeConverter* createUnicodeConverter() = 0;
    // Stream kinds: 0 portable, 1 binary, 2 endian. The block is borrowed.
    // Null when memory runs out.
    [[nodiscard]] virtual GInputStreamWrapper* newInputStream(const void* block, size_t size, int kind);
    [[nodiscard]] virtual GInputStreamWrapper* newInputStream(const RWWString& path, int kind);
    [[nodiscard]] virtual GOutputStreamWrapper* newOutputStream(void* block, size_t size, int kind);
    [[nodiscard]] virtual GOutputStreamWrapper* newOutputStream(const RWWString& path, int kind);
    // Sets `lock` to a new lock unless it is set; the caller owns the lock.
    virtual void ensureLock(GLock*& lock);
    virtual int32_t setValue(int32_t value);
    virtual int32_t value() const;
    virtual RWWString& objectName(RWWString& name, GHostContext* context) = 0;
    [[nodiscard]] virtual GLocaleInfo* createLocaleInfo() = 0;
    // The directory for the context's temporary files, without a trailing
    // separator.
    virtual RWWString& tempDirectory(RWWString& directory, GHostContext* context) = 0;
    virtual RWWString& driverDirectory(RWWString& directory) = 0;
    // A name in `directory` made from `pattern` ("&" stands for a random
    // base-36 digit) that names no file; with `create` set the file is made
    // too. Empty when no free name turned up.
    virtual RWWString& uniqueFileName(
        RWWString& name, const RWWString& directory, const RWWString& pattern, int create);
    virtual void seedRandom() = 0;
    virtual uint32_t random() = 0;  // non-negative
    virtual int fileExists(const RWWString& path) = 0;
    // 1 when the file was created by this call.
    virtual int createFile(const RWWString& path) = 0;
    virtual char16_t pathSeparator() const;
    virtual RWWString& defaultFileNameTemplate(RWWString& pattern) const;
    [[nodiscard]] virtual void* allocate(size_t size);
    virtual void free(void* block);
    virtual void setOption(uint32_t value);
    [[nodiscard]] virtual GSettingsStore* newSettingsStore(GHostContext* context) = 0;
    // Printer data of the context's printer; the writes answer 1 or 0.
    [[nodiscard]] virtual int setDWordData(GHostContext* context, const RWWString& name, uint32_t value) = 0;
    // The characters without a terminating NUL.
    [[nodiscard]] virtual int setStringData(GHostContext* context, const RWWString& name, const RWWString& value) = 0;
    // In chunks of at most 248 bytes under "<name>:<i>", the count under the name.
    [[nodiscard]] virtual int setBinaryData(
        GHostContext* context, const RWWString& name, const void* bytes, uint32_t size) = 0;
    [[nodiscard]] virtual int storeObject(
        GHostContext* context, const RWWString& name, const MPersistentObject* object);
    virtual uint32_t dWordData(GHostContext* context, const RWWString& name, uint32_t fallback) = 0;
    virtual RWWString& stringData(
        RWWString& value, GHostContext* context, const RWWString& name, const RWWString& fallback) = 0;
    // Without a buffer (or with size 0): 1 and an upper bound in `total`.
    // Otherwise 1 with the exact size when the value fits `size`, else 0.
    [[nodiscard]] virtual int binaryData(
        GHostContext* context, const RWWString& name, void* buffer, uint32_t size, uint32_t& total) = 0;
    // A restored object the caller owns, or null.
    [[nodiscard]] virtual MPersistentObject* loadObject(GHostContext* context, const RWWString& name);
    // Values under the local machine's registry root.
    virtual RWWString registryString(
        const RWWString& keyPath, const RWWString& valueName, const RWWString& fallback) = 0;
    virtual uint32_t registryDWord(const RWWString& keyPath, const RWWString& valueName, uint32_t fallback) = 0;
    virtual int registryKeyExists(const RWWString& keyPath) = 0;
    [[nodiscard]] virtual GLock* createLock() = 0;

    // Bounds of uniqueFileName: template characters kept and names tried.
    static constexpr size_t kMaxTemplateChars = 259;
    static constexpr int kMaxNameAttempts = 1000;

protected:
    // Takes the lock over as the platform lock (the host's constructor).
    static void setPlatformLock(GLock* lock);

private:
    int32_t m_value = 0;
    bool m_seeded = false;
};
