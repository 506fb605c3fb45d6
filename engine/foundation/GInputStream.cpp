/*
 * Builds a readable virtual stream in layers: a byte source (memory buffer or binary file), a
 * standard istream, and on top the reader chosen by kind. Each layer uses the one beneath, so they
 * are built bottom up and destroyed top down.
 */
#include "engine/foundation/GInputStream.h"

#include "engine/foundation/GMemoryStreamBuffer.h"
#include "platform/files/PathMapping.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWpistream.h"

#include <fstream>

// The const is cast away only because the buffer class also serves output; just an istream is put
// over it here. m_buffer is declared before m_in, so it exists when its pointer is taken.
GInputStream::GInputStream(const void* block, std::size_t size, int kind)
    : m_buffer(std::make_unique<GMemoryStreamBuffer>(static_cast<char*>(const_cast<void*>(block)), size)),
      m_in(std::make_unique<std::istream>(m_buffer.get()))
{
    makeStream(kind);
}

GInputStream::GInputStream(const RWWString& fileName, int kind)
{
    auto file = std::make_unique<std::ifstream>();
    // A name that cannot be mapped still leaves a stream object, in the failed state, because
    // makeStream and position dereference m_in without a test.
    if (const auto path = kv::platform::hostPathOf(std::u16string_view(fileName.str())))
        file->open(*path, std::ios::in | std::ios::binary);
    else
        file->setstate(std::ios::failbit);
    m_in = std::move(file);
    makeStream(kind);
}

// The virtual stream goes before the byte stream it reads from.
GInputStream::~GInputStream()
{
    m_stream.reset();
    m_in.reset();
}

int32_t GInputStream::position() { return static_cast<int32_t>(m_in->tellg()); }

void GInputStream::makeStream(int kind)
{
    switch (kind) {
    case 0:
        m_stream = std::make_unique<RWpistream>(*m_in);
        break;
    case 1:
        m_stream = std::make_unique<RWbistream>(*m_in);
        break;
    case 2:
        m_stream = std::make_unique<RWeistream>(*m_in);
        break;
    default:
        break;
    }
}
