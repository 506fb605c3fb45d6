/*
 * Builds a run-length source and an 8-bit target of equal size from the input, then copies the
 * whole rectangle. Damaged runs must not make the copy fail.
 */
#include "tests/fuzz/GdiFuzz.h"

#include "platform/gdi/Winddi.h"

#include <cstdlib>
#include <vector>

namespace kv::fuzz {

void fuzzRleSource(const uint8_t* data, size_t size)
{
    // Three bytes are settings, so a shorter input has no run data.
    if (size < 4) return;
    ULONG format = data[0] & 1 ? BMF_4RLE : BMF_8RLE;
    FLONG flags = data[0] & 2 ? BMF_TOPDOWN : 0;
    // A byte of 63 gives 64, and 64 wraps round to 1, so neither side is ever 0.
    SIZEL sizl {1 + data[1] % 64, 1 + data[2] % 64};
    std::vector<uint8_t> runs(data + 3, data + size);
    HSURF source = EngCreateBitmap(sizl, LONG(runs.size()), format, flags, runs.data());
    HSURF target = EngCreateBitmap(sizl, 0, BMF_8BPP, BMF_TOPDOWN, nullptr);
    if (!source || !target) std::abort();
    SURFOBJ* src = EngLockSurface(source);
    SURFOBJ* dst = EngLockSurface(target);
    RECTL rect {0, 0, sizl.cx, sizl.cy};
    POINTL origin {};
    if (!EngCopyBits(dst, src, nullptr, nullptr, &rect, &origin)) std::abort();
    EngUnlockSurface(dst);
    EngUnlockSurface(src);
    EngDeleteSurface(target);
    EngDeleteSurface(source);
}

}  // namespace kv::fuzz
