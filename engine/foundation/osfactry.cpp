/*
 * Keeps the process-wide platform factory and supplies default services that a host may override.
 * Two globals track factories separately: the published one, which instance returns, and the last
 * one constructed, which is deleted here. Storing an object streams it into a scratch block and
 * passes the bytes to setBinaryData; loading fetches them through binaryData and streams the
 * object back. Memory and streams come from virtual methods, so a host's overrides take effect in
 * both directions.
 */
#include "engine/foundation/osfactry.h"

#include "engine/foundation/GInputStream.h"
#include "engine/foundation/GLock.h"
#include "engine/foundation/GOutputStream.h"
#include "engine/foundation/GOutputStreamWrapper.h"
#include "engine/foundation/GInputStreamWrapper.h"
#include "engine/foundation/GPlatformInfo.h"
#include "engine/foundation/MPersistentObject.h"
#include "engine/foundation/ReportError.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <atomic>
#include <memory>
#include <new>

namespace {

std::atomic<GOSFactory*> gActiveFactory {nullptr};
GOSFactory* gOwnedFactory = nullptr;
GLock* gPlatformLock = nullptr;

// Library unload deletes the last factory constructed.
struct OwnedFactoryRelease {
    ~OwnedFactoryRelease() { delete gOwnedFactory; }
} gOwnedFactoryRelease;

// Reduces any value to one of 0-9 or A-Z: 9 gives '9', 10 gives 'A', 35 gives 'Z' and 36 wraps
// round to '0'.
char16_t base36Digit(uint32_t r)
{
    const uint32_t d = r % 36;
    return static_cast<char16_t>(d < 10 ? u'0' + d : u'A' + (d - 10));
}

// Hands a block back to the same factory that allocated it, so an overridden allocate is paired
// with its own free.
struct FreeWith {
    GOSFactory* factory;
    void operator()(void* block) const { factory->free(block); }
};

}  // namespace

GOSFactory::GOSFactory()
{
    // The old factory must go first: its destructor deletes the platform lock, and a derived
    // constructor sets the new lock only after this base constructor has finished. In the other
    // order the new lock would be lost.
    delete gOwnedFactory;
    gOwnedFactory = this;
}

GOSFactory::~GOSFactory()
{
    if (gOwnedFactory == this) gOwnedFactory = nullptr;
    GOSFactory* self = this;
    // Clears the active pointer only if it names this factory. On a mismatch the exchange
    // overwrites its first argument, hence the local copy.
    gActiveFactory.compare_exchange_strong(self, nullptr);
    delete gPlatformLock;
    gPlatformLock = nullptr;
}

GOSFactory* GOSFactory::instance() { return gActiveFactory.load(); }

bool GOSFactory::install(GOSFactory* factory)
{
    GOSFactory* none = nullptr;
    // Succeeds only while no factory is active, so replacing one takes a withdraw or its
    // destruction beforehand.
    return factory != nullptr && gActiveFactory.compare_exchange_strong(none, factory);
}

void GOSFactory::withdraw(GOSFactory* factory) { gActiveFactory.compare_exchange_strong(factory, nullptr); }

GLock* GOSFactory::platformLock() { return gPlatformLock; }

void GOSFactory::setPlatformLock(GLock* lock)
{
    // Setting the lock already held must not delete it, or the global would point at freed memory.
    if (lock == gPlatformLock) return;
    delete gPlatformLock;
    gPlatformLock = lock;
}

GDriver* GOSFactory::identity(GDriver* device) { return device; }

void GOSFactory::setTimeValue(int16_t) { }

GPlatformInfo& GOSFactory::platformInfo(GPlatformInfo& info)
{
    (void)info.detect();
    return info;
}

void GOSFactory::ensureLock(GLock*& lock)
{
    if (lock != nullptr) return;
    GLock* platform = gPlatformLock;
    if (platform != nullptr && platform->lock() != 0) ReportError(2, kErrorLockAcquire, "osfactry", __LINE__, "");
    // Tested again under the platform lock, because another caller may have made the lock while
    // this one waited; a second one would overwrite and leak it.
    if (lock == nullptr) lock = createLock();
    if (platform != nullptr && platform->unlock() == -2) ReportError(2, kErrorLockRelease, "osfactry", __LINE__, "");
}

int32_t GOSFactory::setValue(int32_t value) { return m_value = value; }

int32_t GOSFactory::value() const { return m_value; }

RWWString& GOSFactory::uniqueFileName(RWWString& name, const RWWString& directory, const RWWString& pattern, int create)
{
    RWWString shape = pattern;
    if (shape.isNull()) defaultFileNameTemplate(shape);
    // The limit applies to the template alone; the directory added below is not counted.
    const std::u16string kept = shape.str().substr(0, kMaxTemplateChars);

    std::u16string base = directory.str();
    const char16_t separator = pathSeparator();
    if (!base.empty() && base.back() != separator) base += separator;

    if (!m_seeded) {
        seedRandom();
        m_seeded = true;
    }
    // Random digits are drawn afresh for each candidate. A pattern without "&" yields the same
    // name every time, so if that name is taken all the attempts fail.
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        std::u16string candidate = base;
        for (char16_t c : kept)
            candidate += c == u'&' ? base36Digit(random()) : c;
        const RWWString result(std::move(candidate));
        if (fileExists(result)) continue;
        // A failed creation costs one attempt and moves on, which covers a file that appeared
        // after the existence check.
        if (create && !createFile(result)) continue;
        name = result;
        return name;
    }
    name = RWWString();
    return name;
}

char16_t GOSFactory::pathSeparator() const { return u'\\'; }

RWWString& GOSFactory::defaultFileNameTemplate(RWWString& pattern) const
{
    pattern = RWWString(u"&&&&&&&&.&&&");
    return pattern;
}

void* GOSFactory::allocate(size_t size) { return ::operator new(size, std::nothrow); }

void GOSFactory::free(void* block) { ::operator delete(block); }

void GOSFactory::setOption(uint32_t) { }

int GOSFactory::storeObject(GHostContext* context, const RWWString& name, const MPersistentObject* object)
{
    if (object == nullptr) return 0;
    // Starts with half as much again as the object's reported size and doubles when streaming
    // fails: a size of 1000 gives attempts of 1500, 3000 and 6000 bytes.
    size_t capacity = size_t(object->binaryStoreSize()) * 3 / 2;
    for (int attempt = 0; attempt < 3; ++attempt, capacity *= 2) {
        // Declared before the wrapper so that it is destroyed after it; the stream only borrows
        // this memory.
        std::unique_ptr<void, FreeWith> block(allocate(capacity ? capacity : 1), FreeWith {this});
        if (!block) return 0;
        std::unique_ptr<GOutputStreamWrapper> wrapper(newOutputStream(block.get(), capacity, 0));
        RWvostream* stream = wrapper ? wrapper->stream() : nullptr;
        if (stream == nullptr || !stream->good()) return 0;
        // Only the bytes between the two positions are stored, so anything ahead of the start is
        // left out.
        const int32_t start = wrapper->position();
        *stream << static_cast<const RWCollectable*>(object);
        stream->flush();
        const int32_t end = wrapper->position();
        if (stream->good() && start >= 0 && end >= start)
            return setBinaryData(
                context, name, static_cast<const char*>(block.get()) + start, static_cast<uint32_t>(end - start));
    }
    return 0;
}

MPersistentObject* GOSFactory::loadObject(GHostContext* context, const RWWString& name)
{
    uint32_t total = 0;
    // The first call gives only an upper bound for the allocation. If it says 600 and the second
    // call reads 580, the input stream covers just those 580 bytes.
    if (binaryData(context, name, nullptr, 0, total) != 1 || total == 0) return nullptr;
    std::unique_ptr<void, FreeWith> block(allocate(total), FreeWith {this});
    if (!block) return nullptr;
    uint32_t read = 0;
    if (binaryData(context, name, block.get(), total, read) != 1 || read > total) return nullptr;
    std::unique_ptr<GInputStreamWrapper> wrapper(newInputStream(block.get(), read, 0));
    RWvistream* stream = wrapper ? wrapper->stream() : nullptr;
    if (stream == nullptr || !stream->good()) return nullptr;
    MPersistentObject* object = nullptr;
    *stream >> object;
    return object;
}

GInputStreamWrapper* GOSFactory::newInputStream(const void* block, size_t size, int kind)
{
    return new (std::nothrow) GInputStream(block, size, kind);
}

GInputStreamWrapper* GOSFactory::newInputStream(const RWWString& path, int kind)
{
    return new (std::nothrow) GInputStream(path, kind);
}

GOutputStreamWrapper* GOSFactory::newOutputStream(void* block, size_t size, int kind)
{
    return new (std::nothrow) GOutputStream(block, size, kind);
}

GOutputStreamWrapper* GOSFactory::newOutputStream(const RWWString& path, int kind)
{
    return new (std::nothrow) GOutputStream(path, kind);
}
