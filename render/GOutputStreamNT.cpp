/*
 * Stacks a virtual stream of the asked kind on a std::ostream, which in turn writes to a memory
 * block or to a file. Each constructor builds its ostream first and points m_out at it, since
 * makeStream and position both work through that pointer. The destructor takes the stack down from
 * the top and, for a file, decides whether it may stay on disk.
 */
#include "render/GOutputStreamNT.h"

#include "engine/foundation/GMemoryStreamBuffer.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeostream.h"
#include "platform/rw/RWpostream.h"
#include "render/KMFileStream.h"
#include "render/KMNtdll.h"
#include "render/KMRuntime.h"

namespace {

// Created output files: read and write for the owner (0644 asked; the
// native layer keeps created files to their owner).
constexpr uint32_t kOutputProtection = 0644;

uint32_t modeOfKind(int kind)
{
    // Kinds other than 1 and 2 go without the binary flag, so KMFileBuf opens their file in text
    // mode.
    const uint32_t mode = KMFileBuf::kModeOut | KMFileBuf::kModeTruncate;
    return kind == 1 || kind == 2 ? mode | KMFileBuf::kModeBinary : mode;
}

}  // namespace

GOutputStreamNT::GOutputStreamNT(void* bytes, size_t capacity, int kind)
{
    KMTrace("GOutputStreamNT: memory, %zu bytes\n", capacity);
    m_buffer = std::make_unique<GMemoryStreamBuffer>(static_cast<char*>(bytes), capacity);
    m_memory = std::make_unique<std::ostream>(m_buffer.get());
    m_out = m_memory.get();
    makeStream(kind);
}

GOutputStreamNT::GOutputStreamNT(const RWWString& fileName, int kind) : m_fileName(fileName.str())
{
    m_file = std::make_unique<KMFileStream>(m_fileName.c_str(), modeOfKind(kind), kOutputProtection);
    m_out = m_file.get();
    makeStream(kind);
}

GOutputStreamNT::~GOutputStreamNT()
{
    // It was built on *m_out, so it must be gone before the ostream under it is destroyed.
    m_stream.reset();
    if (m_file) {
        // Read before the close; a file this holder never opened must not be deleted below.
        const bool opened = m_file->rdbuf()->isOpen();
        // The state is tested before the flush, after it and after the close, because buffered
        // bytes may first fail to arrive at any of these steps.
        bool whole = opened && m_file->good();
        if (opened) {
            m_file->flush();
            whole = whole && m_file->good();
            m_file->close();
            whole = whole && m_file->good();
        }
        m_file.reset();
        if (opened && !whole) {
            KMTrace("GOutputStreamNT: removing the unfinished file\n");
            (void)KMDeleteW(m_fileName.c_str());
        }
    }
    // The ostream points at m_buffer and therefore goes first.
    m_memory.reset();
    m_buffer.reset();
}

// A failed stream answers -1 from tellp, which passes through unchanged.
int32_t GOutputStreamNT::position() { return static_cast<int32_t>(m_out->tellp()); }

void GOutputStreamNT::makeStream(int kind)
{
    switch (kind) {
    case 0:
        m_stream = std::make_unique<RWpostream>(*m_out);
        break;
    case 1:
        m_stream = std::make_unique<RWbostream>(*m_out);
        break;
    case 2:
        m_stream = std::make_unique<RWeostream>(*m_out);
        break;
    default:
        break;
    }
}
