#pragma once
#include "platform/rw/RWCollectable.h"
#include "platform/rw/RWFile.h"

#include <cstdint>
#include <string>
#include <vector>

// A block allocator inside one binary file. The file starts with a 12-byte
// header (offset of the first block ever allocated, end of data, size of a
// free-list block) and the first free-list block; the free-list blocks form a
// ring. Every block begins with a 32-bit word holding its total size (that
// word included, a multiple of 4); allocate hands out the offset just after
// that word. All values are little-endian, and -1 stands for no offset.
//
// A file whose header or free list does not hold together is refused: the
// file is failed (Error) with the reason, and nothing is written to it.
class RWFileManager : public RWFile {
public:
    using RWoffset = long;
    static constexpr RWoffset kNil = -1;

    // An area of the file that is free for allocation; `offset` is where its
    // size word would go.
    struct FreeArea {
        RWoffset offset;
        RWspace size;
    };

    // Opens an existing file (for update unless `mode` says otherwise) or
    // creates a new one, writing the header and the first free-list block. An
    // empty existing file is made new the same way. With `update` the file is
    // opened inside an update (RWFile::beginUpdate) before anything is
    // written, so that even the making of a new file can be rolled back.
    explicit RWFileManager(const char* name, const char* mode = nullptr, bool update = false);
    // Writes the header and the free list when they changed.
    ~RWFileManager();
    RWFileManager(const RWFileManager&) = delete;
    RWFileManager& operator=(const RWFileManager&) = delete;

    // The header and the free list of the blocks allocated and freed go into
    // the file with the next of these (or when the manager goes), rather than
    // with every allocation, which would move the file's offset and flush it
    // each time.
    [[nodiscard]] bool Flush();
    [[nodiscard]] bool commitUpdate();
    // Drop the header and free list not yet written, with the update or
    // with the file's contents.
    [[nodiscard]] bool rollbackUpdate();
    [[nodiscard]] bool Erase();

    // A block that can hold `size` bytes; kNil when the file has failed or no
    // offset is left. First fit over the free areas in offset order, else
    // appended at the end of data.
    RWoffset allocate(RWspace size);
    // Returns a block to the free list, merging it with free neighbours; the
    // end of data shrinks when the block was the last one. False, with the
    // file failed, for an offset that is not an allocated block.
    [[nodiscard]] bool deallocate(RWoffset offset);
    // The offset of the first block ever allocated; kNil while none.
    RWoffset start() const { return m_start; }
    RWoffset endData() const { return m_endData; }
    RWspace freeListBlockSize() const { return m_blockSize; }
    const std::vector<FreeArea>& freeAreas() const { return m_free; }
    // The free-list blocks in ring order, the first one at offset 12.
    const std::vector<RWoffset>& freeListBlocks() const { return m_freeBlocks; }

    // The bytes a block can hold (its size word minus 4); false, with the file
    // failed, when `offset` is not inside the data or its size word is bad.
    [[nodiscard]] bool blockCapacity(RWoffset offset, RWspace& capacity);
    // The contents of the block at `offset`, short by what the file lacks of
    // its last block's rounding.
    [[nodiscard]] bool readBlock(RWoffset offset, std::string& bytes);
    // Checks that every block in `blocks` (offsets as allocate answers them)
    // is a block of the data, and that no two of them, the free-list blocks
    // and the free areas share a byte; false, with the file failed and the
    // reason, when they do not.
    [[nodiscard]] bool checkBlocks(const std::vector<RWoffset>& blocks);

private:
    RWoffset dataStart() const { return 12 + static_cast<RWoffset>(m_blockSize); }
    uint32_t capacityPerBlock() const;
    void create();
    void load();
    bool loadFreeBlock(RWoffset offset, RWoffset& next);
    bool fail(const char* reason);
    // Puts the file's offset at `block` for writing.
    bool moveTo(RWoffset block);
    bool writeHeader();
    bool writeFreeList();
    // writeHeader and writeFreeList when something changed since.
    bool writeChanges();
    bool addFreeArea(FreeArea area);
    bool overlapsFree(RWoffset offset, RWspace size) const;

    RWoffset m_start = kNil;
    RWoffset m_endData = 0;
    RWspace m_blockSize = 0;
    uint16_t m_magic = 0;
    uint16_t m_filler = 0;
    RWoffset m_fileLength = 0;
    bool m_changed = false;
    // The free-list blocks in ring order, the first one at offset 12.
    std::vector<RWoffset> m_freeBlocks;
    // Free areas in ascending offset order, never adjacent to each other.
    std::vector<FreeArea> m_free;
};
