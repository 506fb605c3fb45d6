#include "tests/fuzz/StoredObjectFuzz.h"

#include "engine/foundation/MPersistentObject.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWpistream.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

void check(bool condition)
{
    if (!condition) std::abort();
}

std::string savedBytes(const RWCollectable* object)
{
    std::ostringstream out;
    RWbostream stream(out);
    stream << object;
    check(stream.good());
    return out.str();
}

// A restored object, saved, restored again and saved once more, must save the
// same bytes both times. Equivalence is no test here: some classes (devices,
// the spooler provider) compare by identity and are equivalent only to
// themselves.
void checkRoundTrip(const RWCollectable* object)
{
    if (dynamic_cast<const MPersistentObject*>(object) == nullptr) return;
    const std::string bytes = savedBytes(object);
    std::istringstream in(bytes);
    RWbistream stream(in);
    std::unique_ptr<RWCollectable> again(recursiveRestoreFrom(stream));
    check(again != nullptr && stream.good());
    check(savedBytes(again.get()) == bytes);
}

template <class Stream>
void restoreStream(const std::string& bytes)
{
    std::istringstream in(bytes);
    Stream stream(in);
    std::unique_ptr<RWCollectable> object(recursiveRestoreFrom(stream));
    if (stream.fail()) check(object == nullptr);
    if (object != nullptr) checkRoundTrip(object.get());
}

// One private scratch file for the file form, made once per process and
// removed at exit.
class ScratchFile {
public:
    ScratchFile()
    {
        char name[] = "/tmp/kv-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        m_path = name;
    }
    ~ScratchFile() { unlink(m_path.c_str()); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

const std::string& scratchFile()
{
    static const ScratchFile file;
    return file.path();
}

void restoreFile(const std::string& bytes)
{
    {
        RWFile out(scratchFile().c_str(), "wb");
        if (!out.Write(bytes.data(), bytes.size())) return;
    }
    RWFile file(scratchFile().c_str(), "rb");
    std::unique_ptr<RWCollectable> object(recursiveRestoreFrom(file));
    if (file.Error()) check(object == nullptr);
    if (object != nullptr) checkRoundTrip(object.get());
}

}  // namespace

void fuzzStoredObject(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    restoreStream<RWpistream>(bytes);
    restoreStream<RWbistream>(bytes);
    restoreStream<RWeistream>(bytes);
    restoreFile(bytes);
}
