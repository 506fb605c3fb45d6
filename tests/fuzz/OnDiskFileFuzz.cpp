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

// One private scratch file, made once per process.
const std::string& scratchDiskFile()
{
    static const std::string path = [] {
        char name[] = "/tmp/kv-fuzz-disk-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

void fuzzOnDiskFile(const uint8_t* data, size_t size)
{
    {
        RWFile out(scratchDiskFile().c_str(), "wb");
        if (!out.Write(reinterpret_cast<const char*>(data), size)) return;
    }
    MPersistentCompositeOnDisk disk(RWWString(scratchDiskFile().c_str(), RWWString::ascii), 0, 0);
    const uint32_t count = disk.entries();
    std::unique_ptr<MIterator> it(disk.newIterator());
    auto* records = static_cast<MNullIterator*>(it.get());
    for (uint32_t i = 0; i < count && ++*records; ++i)
        (void)records->handle();
    (void)disk.detectByClassID(777);
    (void)disk.extractByKey(1);
    GPersistableLong number(5);
    number.setKey(1);
    disk.storeHandle(MHandle<MPersistentObject>(number.copy()));
    if (disk.error() == 0) {
        if (disk.detectByKey(1).isNil()) std::abort();
    }
    disk.close();
}
