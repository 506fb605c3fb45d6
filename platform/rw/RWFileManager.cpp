/*
 * Hands out and takes back blocks inside a file, keeping the free areas and the end of data in
 * memory between writes. The constructor fills that state with create() for an empty file or
 * load() for an existing one. allocate() writes a block's size word at once, but it and
 * deallocate() only mark the header and free list as changed. writeChanges() puts those into the
 * file on Flush(), commitUpdate() or destruction. Errors found here go through fail(), and a
 * failed file gets no further header or free list from writeChanges().
 */
#include "platform/rw/RWFileManager.h"

#include <algorithm>
#include <set>

namespace {

constexpr RWspace kBlockSize = 268;
constexpr RWspace kOldBlockSize = 92;
constexpr uint16_t kFileManagerMagic = 0x1235;
constexpr uint16_t kOldMagic = 0x1234;
// The first free-list block follows the three 4-byte header words directly and has no size word of
// its own.
constexpr RWFileManager::RWoffset kFirstFreeBlock = 12;
// Offsets are stored in signed 32-bit words.
constexpr RWFileManager::RWoffset kMaxOffset = 0x7FFFFFFF;
// An area is split only when more than this many bytes would remain.
constexpr RWspace kSplitRest = 7;

// Adds in 64 bits so that a size near the 32-bit limit does not wrap: 14 becomes 16, and 16 stays
// 16.
RWspace roundUp4(uint64_t n) { return static_cast<RWspace>((n + 3) & ~uint64_t {3}); }

}  // namespace

RWFileManager::RWFileManager(const char* name, const char* mode, bool update) : RWFile(name, mode)
{
    if (!isValid()) return;
    if (update && !beginUpdate()) {
        fail("cannot start an update of the file");
        return;
    }
    if (!SeekToEnd()) {
        fail("cannot find the end of the file");
        return;
    }
    m_fileLength = CurOffset();
    if (m_fileLength == 0)
        create();
    else
        load();
}

// A destructor cannot report a failed write; a caller that needs the result calls Flush() or
// commitUpdate() first.
RWFileManager::~RWFileManager() { (void)writeChanges(); }

bool RWFileManager::Flush() { return writeChanges() && RWFile::Flush(); }

bool RWFileManager::commitUpdate() { return writeChanges() && RWFile::commitUpdate(); }

bool RWFileManager::rollbackUpdate()
{
    // Otherwise the destructor would write the header and free list of the undone allocations over
    // the restored file.
    m_changed = false;
    return RWFile::rollbackUpdate();
}

bool RWFileManager::Erase()
{
    m_changed = false;
    return RWFile::Erase();
}

bool RWFileManager::writeChanges()
{
    if (!m_changed) return true;
    if (Error()) return false;
    // Cleared first, so a failed write is not tried again. writeFreeList() repeats the header
    // itself whenever it moves the end of data.
    m_changed = false;
    if (writeHeader() && writeFreeList()) return true;
    return fail("cannot write the header and the free list");
}

RWFileManager::RWoffset RWFileManager::allocate(RWspace size)
{
    // The margin of 8 leaves room for the size word and the rounding: the largest size let
    // through, 0x7FFFFFF7, gives a total of 0x7FFFFFFC, still a valid offset.
    if (Error() || size > static_cast<RWspace>(kMaxOffset) - 8) return kNil;
    // For 10 bytes, 10 + 4 = 14 is rounded up to 16, so the block can hold 12.
    RWspace total = roundUp4(uint64_t {size} + 4);
    RWoffset block = kNil;
    for (auto it = m_free.begin(); it != m_free.end(); ++it) {
        if (it->size < total) continue;
        block = it->offset;
        // For a total of 16, an area of 24 is split and keeps its last 8 bytes. An area of 20
        // would leave only 4, so it is handed out whole and the total grows to 20, which makes the
        // size word account for every byte.
        if (it->size - total > kSplitRest) {
            it->offset += total;
            it->size -= total;
        } else {
            total = it->size;
            // Erasing invalidates the iterator; the break below leaves the loop before it is used
            // again.
            m_free.erase(it);
        }
        break;
    }
    if (block == kNil) {
        if (m_endData + static_cast<RWoffset>(total) > kMaxOffset) return kNil;
        block = m_endData;
        m_endData += total;
    }
    if (m_start == kNil) m_start = block + 4;
    m_changed = true;
    // The size word has to be in the file now, because blockCapacity() reads it from there rather
    // than from memory.
    if (!moveTo(block) || !Write(static_cast<uint32_t>(total))) {
        fail("cannot write the allocation");
        return kNil;
    }
    return block + 4;
}

// A block appended just past the last byte written follows the previous
// block's rounding: those bytes are written as the zeros the file would read
// there anyway, so that appending goes on without a seek.
bool RWFileManager::moveTo(RWoffset block)
{
    const RWoffset at = CurOffset();
    // With the first block at 280 and 10 bytes written from 284, the file ends at 294 and the next
    // block starts at 296, so two zeros close the gap. Bytes left after the current offset mean
    // the file goes on there, and zeros could overwrite data.
    if (at < 0 || block <= at || block - at >= 4 || bytesLeft() != 0) return SeekTo(block);
    const char zeros[4] = {};
    return Write(zeros, static_cast<size_t>(block - at));
}

bool RWFileManager::deallocate(RWoffset offset)
{
    RWspace capacity = 0;
    if (!blockCapacity(offset, capacity)) return false;
    // A free-list block has a valid size word like any other block, so blockCapacity() alone would
    // let it be freed.
    if (std::find(m_freeBlocks.begin(), m_freeBlocks.end(), offset) != m_freeBlocks.end())
        return fail("freeing a free-list block");
    const FreeArea area {offset - 4, capacity + 4};
    // This catches a second free while the area is still listed. If the block was the last one,
    // the end of data has shrunk below its offset and blockCapacity() has already refused it.
    if (overlapsFree(area.offset, area.size)) return fail("freeing a block that is already free");
    m_changed = true;
    return addFreeArea(area);
}

bool RWFileManager::blockCapacity(RWoffset offset, RWspace& capacity)
{
    capacity = 0;
    if (Error()) return false;
    // The offset may equal the end of data: allocate(0) makes a block of just its size word, and
    // its contents start where the data ends.
    if (offset - 4 < dataStart() || offset > m_endData) return fail("block offset outside the data");
    uint32_t size = 0;
    if (!SeekTo(offset - 4) || !Read(size)) return false;
    if (size < 4 || size % 4 != 0 || offset - 4 + static_cast<RWoffset>(size) > m_endData)
        return fail("bad block size word");
    capacity = size - 4;
    return true;
}

bool RWFileManager::readBlock(RWoffset offset, std::string& bytes)
{
    RWspace capacity = 0;
    if (!blockCapacity(offset, capacity)) return false;
    if (!SeekTo(offset)) return false;
    // The file may end inside the rounding of its last block.
    const auto available = static_cast<RWspace>(std::min<uint64_t>(capacity, bytesLeft()));
    bytes.assign(available, '\0');
    return Read(bytes.data(), available);
}

bool RWFileManager::checkBlocks(const std::vector<RWoffset>& blocks)
{
    struct Extent {
        RWoffset begin;
        RWoffset end;
    };
    std::vector<Extent> extents;
    for (const RWoffset block : blocks) {
        RWspace capacity = 0;
        if (!blockCapacity(block, capacity)) return false;
        extents.push_back({block - 4, block + static_cast<RWoffset>(capacity)});
    }
    // The first free-list block lies before dataStart(), where no other extent can begin, so it is
    // left out.
    for (const RWoffset block : m_freeBlocks)
        if (block != kFirstFreeBlock) extents.push_back({block - 4, block + static_cast<RWoffset>(m_blockSize)});
    for (const FreeArea& area : m_free)
        extents.push_back({area.offset, area.offset + static_cast<RWoffset>(area.size)});
    // Once sorted by start, comparing neighbours is enough to find any overlap. Ends are
    // exclusive, so blocks that touch pass, while an offset listed twice fails.
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < extents.size(); ++i)
        if (extents[i - 1].end > extents[i].begin) return fail("blocks overlap");
    return true;
}

// A free-list block holds 4 bytes of magic and filler, 8 per slot, and 8 for count and link: 4 +
// 32 * 8 + 8 = 268, and 4 + 10 * 8 + 8 = 92 for the old size.
uint32_t RWFileManager::capacityPerBlock() const { return m_blockSize == kBlockSize ? 32 : 10; }

void RWFileManager::create()
{
    // Set before dataStart() is called, which depends on it: 12 + 268 puts the first data at 280.
    m_blockSize = kBlockSize;
    m_magic = kFileManagerMagic;
    m_start = kNil;
    m_endData = dataStart();
    m_freeBlocks = {kFirstFreeBlock};
    if (!writeHeader() || !writeFreeList() || !Flush()) fail("cannot write the file header");
}

void RWFileManager::load()
{
    int32_t start = 0;
    int32_t end = 0;
    uint32_t blockSize = 0;
    if (!SeekTo(0) || !Read(start) || !Read(end) || !Read(blockSize)) {
        fail("file too short for its header");
        return;
    }
    if (blockSize != kBlockSize && blockSize != kOldBlockSize) {
        fail("unknown free-list block size");
        return;
    }
    // The block size decides the magic, the slot count and the start of the data, so it is set
    // before the checks that use them.
    m_blockSize = blockSize;
    m_magic = blockSize == kBlockSize ? kFileManagerMagic : kOldMagic;
    m_endData = end;
    m_start = start;
    // The last block may end before its size rounded up to 4.
    if (m_endData < dataStart() || m_endData > m_fileLength + 3) {
        fail("end of data outside the file");
        return;
    }
    // The start is an offset just after a size word, hence at least 4 past the start of the data.
    if (m_start != kNil && (m_start < dataStart() + 4 || m_start >= m_endData)) {
        fail("first block outside the data");
        return;
    }
    std::set<RWoffset> seen;
    RWoffset next = kFirstFreeBlock;
    do {
        // A damaged link could lead back to a block other than the first, and the walk would then
        // never end.
        if (!seen.insert(next).second) {
            fail("free-list blocks loop");
            return;
        }
        m_freeBlocks.push_back(next);
        if (!loadFreeBlock(next, next)) return;
    } while (next != kFirstFreeBlock);
    // The areas may be stored in any order, but the first fit in allocate() and the binary search
    // in addFreeArea() need them ascending.
    std::sort(m_free.begin(), m_free.end(), [](const FreeArea& a, const FreeArea& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < m_free.size(); ++i) {
        if (m_free[i - 1].offset + static_cast<RWoffset>(m_free[i - 1].size) > m_free[i].offset) {
            fail("free areas overlap");
            return;
        }
    }
}

bool RWFileManager::loadFreeBlock(RWoffset offset, RWoffset& next)
{
    // The first block has no size word in front of it, so only the later ones can be checked
    // through blockCapacity().
    if (offset != kFirstFreeBlock) {
        RWspace capacity = 0;
        if (!blockCapacity(offset, capacity)) return false;
        if (capacity < m_blockSize) return fail("free-list block too small");
    }
    const uint32_t slots = capacityPerBlock();
    uint16_t magic = 0;
    uint16_t filler = 0;
    std::vector<uint32_t> offsets(slots);
    std::vector<uint32_t> sizes(slots);
    uint32_t count = 0;
    int32_t link = 0;
    if (!SeekTo(offset) || !Read(magic) || !Read(filler)) return false;
    for (auto& o : offsets)
        if (!Read(o)) return false;
    for (auto& s : sizes)
        if (!Read(s)) return false;
    if (!Read(count) || !Read(link)) return false;
    if (magic != m_magic) return fail("bad free-list magic");
    // Must come before the loop below, which would otherwise index past the two vectors.
    if (count > slots) return fail("free-list count too large");
    // Only the first block's filler is kept; writeFreeList() writes it back into every block of
    // the ring.
    if (offset == kFirstFreeBlock) m_filler = filler;
    for (uint32_t i = 0; i < count; ++i) {
        const RWoffset area = offsets[i];
        // The area's offset is compared with the end of data before the subtraction, so the
        // difference is never negative. Subtracting also avoids a sum that could overflow where
        // long has 32 bits.
        if (area < dataStart() || sizes[i] < 4 || sizes[i] % 4 != 0 || area > m_endData ||
            static_cast<RWoffset>(sizes[i]) > m_endData - area)
            return fail("free area outside the data");
        m_free.push_back({area, sizes[i]});
    }
    next = link;
    if (next != kFirstFreeBlock && (next < dataStart() + 4 || next > m_endData - static_cast<RWoffset>(m_blockSize)))
        return fail("free-list link outside the data");
    return true;
}

bool RWFileManager::fail(const char* reason)
{
    setFail(reason);
    return false;
}

bool RWFileManager::writeHeader()
{
    return SeekTo(0) && Write(static_cast<int32_t>(m_start)) && Write(static_cast<int32_t>(m_endData)) &&
        Write(static_cast<uint32_t>(m_blockSize));
}

// Spreads the free areas over the free-list blocks, appending a block at the
// end of data when they do not fit. Blocks once added stay in the ring.
bool RWFileManager::writeFreeList()
{
    const uint32_t slots = capacityPerBlock();
    // 33 areas with 32 slots need a second block. New blocks are taken from the end of data and
    // not from the free areas, so the number of areas stays fixed while the loop runs.
    while (m_free.size() > m_freeBlocks.size() * slots) {
        const RWoffset block = m_endData;
        // The usual size word comes on top: 268 + 4 = 272 bytes, or 96 for the old block size.
        const RWspace total = roundUp4(uint64_t {m_blockSize} + 4);
        if (block + static_cast<RWoffset>(total) > kMaxOffset) return fail("no room for a free-list block");
        m_endData += total;
        if (!SeekTo(block) || !Write(static_cast<uint32_t>(total)) || !writeHeader()) return false;
        m_freeBlocks.push_back(block + 4);
    }
    size_t next = 0;
    // Every block is rewritten, even one left with no areas, so that no stale entries remain. 40
    // areas over two blocks of 32 slots go in as 32 and 8, and the last block links back to offset
    // 12.
    for (size_t b = 0; b < m_freeBlocks.size(); ++b) {
        const size_t count = std::min<size_t>(slots, m_free.size() - next);
        const RWoffset link = b + 1 < m_freeBlocks.size() ? m_freeBlocks[b + 1] : kFirstFreeBlock;
        if (!SeekTo(m_freeBlocks[b]) || !Write(m_magic) || !Write(m_filler)) return false;
        for (uint32_t i = 0; i < slots; ++i)
            if (!Write(static_cast<uint32_t>(i < count ? m_free[next + i].offset : 0))) return false;
        for (uint32_t i = 0; i < slots; ++i)
            if (!Write(static_cast<uint32_t>(i < count ? m_free[next + i].size : 0))) return false;
        if (!Write(static_cast<uint32_t>(count)) || !Write(static_cast<int32_t>(link))) return false;
        next += count;
    }
    return true;
}

// Keeps the list sorted and free of touching areas. With 16 bytes free at 280 and 8 at 312, adding
// 16 at 296 first joins the area behind it to give 24, then the one before it to give 40 at 280.
// If the data ends at 320, the end drops to 280 and nothing is listed.
bool RWFileManager::addFreeArea(FreeArea area)
{
    auto it = std::lower_bound(m_free.begin(), m_free.end(), area.offset,
        [](const FreeArea& a, RWoffset offset) { return a.offset < offset; });
    if (it != m_free.end() && area.offset + static_cast<RWoffset>(area.size) == it->offset) {
        area.size += it->size;
        it = m_free.erase(it);
    }
    if (it != m_free.begin()) {
        auto before = std::prev(it);
        if (before->offset + static_cast<RWoffset>(before->size) == area.offset) {
            area.offset = before->offset;
            area.size += before->size;
            it = m_free.erase(before);
        }
    }
    // Tested after the merges, so that a free area just before the last block is given back
    // together with it.
    if (area.offset + static_cast<RWoffset>(area.size) == m_endData) {
        m_endData = area.offset;
        return true;
    }
    // Each erase returned the position that follows, so inserting here keeps the ascending order.
    m_free.insert(it, area);
    return true;
}

// Both ranges exclude their end, so an area ending at 296 does not overlap a block starting there.
bool RWFileManager::overlapsFree(RWoffset offset, RWspace size) const
{
    for (const FreeArea& area : m_free)
        if (offset < area.offset + static_cast<RWoffset>(area.size) &&
            area.offset < offset + static_cast<RWoffset>(size))
            return true;
    return false;
}
