/*
 * Builds a writable virtual stream in layers: a memory buffer or a truncated binary file, a
 * standard ostream, and on top the writer chosen by kind. Both constructors set up m_out first and
 * then share makeStream, which binds the writer to it.
 */
#include "engine/foundation/GOutputStream.h"

#include "engine/foundation/GMemoryStreamBuffer.h"
#include "platform/files/PathMapping.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWbostream.h"
#include "platform/rw/RWeostream.h"
#include "platform/rw/RWpostream.h"

#include <fstream>

// m_buffer is declared before m_out, so it is built first and, being destroyed in reverse order,
// outlives the ostream that points to it.
GOutputStream::GOutputStream(void* block, std::size_t capacity, int kind)
    : m_buffer(std::make_unique<GMemoryStreamBuffer>(static_cast<char*>(block), capacity)),
      m_out(std::make_unique<std::ostream>(m_buffer.get()))
{
    makeStream(kind);
}

GOutputStream::GOutputStream(const RWWString& fileName, int kind)
{
    auto file = std::make_unique<std::ofstream>();
    // When the name has no host path, a stream in the failed state stands in, so position answers
    // -1 and m_out is never null.
    if (const auto path = kv::platform::hostPathOf(std::u16string_view(fileName.str())))
        file->open(*path, std::ios::out | std::ios::trunc | std::ios::binary);
    else
        file->setstate(std::ios::failbit);
    m_out = std::move(file);
    makeStream(kind);
}

// The virtual stream goes before the byte stream it writes to, which closes a
// file last.
GOutputStream::~GOutputStream()
{
    m_stream.reset();
    m_out.reset();
}

int32_t GOutputStream::position() { return static_cast<int32_t>(m_out->tellp()); }

void GOutputStream::makeStream(int kind)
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
    // m_stream stays null for an unknown kind, while position still works on the byte stream.
    default:
        break;
    }
}
