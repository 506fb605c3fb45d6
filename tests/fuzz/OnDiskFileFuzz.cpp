/*
 * Writes the input to a scratch file, opens that as a composite and walks, searches, extracts and
 * stores through it. Damaged content may be refused, but a store that reports no error must be
 * findable by its key.
 */
#include "tests/fuzz/OnDiskFileFuzz.h"

#include "engine/foundation/GPersistableLong.h"
#include "engine/foundation/MNullIterator.h"
#include "engine/foundation/MPersistentCompositeOnDisk.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "platform/rw/RWFile.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// A private scratch file for one run of the body, removed when the run ends.
class DiskScratchFile {
public:
    DiskScratchFile()
    {
        // mkstemp replaces the X characters in place, so the name has to be a writable array.
        char name[] = "/tmp/kv-fuzz-disk-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        // An empty path marks failure: the body then returns early and the destructor removes
        // nothing.
        m_path = fd >= 0 ? name : "";
    }
    ~DiskScratchFile()
    {
        if (!m_path.empty()) unlink(m_path.c_str());
    }
    // A copy would unlink the same path a second time.
    DiskScratchFile(const DiskScratchFile&) = delete;
    DiskScratchFile& operator=(const DiskScratchFile&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

void fuzzOnDiskFile(const uint8_t* data, size_t size)
{
    // Declared before the composite, so it is destroyed after it and the file outlasts its user.
    const DiskScratchFile scratch;
    if (scratch.path().empty()) return;
    {
        RWFile out(scratch.path().c_str(), "wb");
        if (!out.Write(reinterpret_cast<const char*>(data), size)) return;
    }
    MPersistentCompositeOnDisk disk(RWWString(scratch.path().c_str(), RWWString::ascii), 0, 0);
    const uint32_t count = disk.entries();
    std::unique_ptr<MIterator> it(disk.newIterator());
    auto* records = static_cast<MNullIterator*>(it.get());
    // The count is tested before the iterator advances, so the walk ends after count steps even if
    // the iterator could go on.
    for (uint32_t i = 0; i < count && ++*records; ++i)
        (void)records->handle();
    (void)disk.detectByClassID(777);
    (void)disk.extractByKey(1);
    // Key 1 was extracted just above, so the lookup below is aimed at this new object. The key is
    // set before copy() so that the stored copy carries it.
    GPersistableLong number(5);
    number.setKey(1);
    disk.storeHandle(MHandle<MPersistentObject>(number.copy()));
    if (disk.error() == 0) {
        if (disk.detectByKey(1).isNil()) std::abort();
    }
    disk.close();
}
