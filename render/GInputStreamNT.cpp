/*
 * Reads a memory block or an engine-mapped file through a stack of three objects: a buffer over
 * the bytes, a standard stream on the buffer and a virtual stream on that. Both constructors end
 * in makeStream, which builds the stack from the bottom up.
 */
#include "render/GInputStreamNT.h"

#include "engine/foundation/GMemoryStreamBuffer.h"
#include "platform/rw/RWWString.h"
#include "platform/rw/RWbistream.h"
#include "platform/rw/RWeistream.h"
#include "platform/rw/RWpistream.h"
#include "render/KMRuntime.h"

#include <string>

GInputStreamNT::GInputStreamNT(const void* bytes, size_t size, int kind)
{
    KMTrace("GInputStreamNT: memory, %zu bytes\n", size);
    makeStream(bytes, size, kind);
}

GInputStreamNT::GInputStreamNT(const RWWString& fileName, int kind)
{
    std::u16string name = fileName.str();
    m_module = EngLoadModule(name.data());
    ULONG size = 0;
    // Without a mapping the base is null and the size 0, so the stack is still built.
    const void* base = m_module != nullptr ? EngMapModule(m_module, &size) : nullptr;
    makeStream(base, base != nullptr ? size : 0, kind);
}

GInputStreamNT::~GInputStreamNT()
{
    // Taken down from the top, because each layer refers to the one below; the module goes last,
    // as the buffer points into its mapping.
    m_stream.reset();
    m_in.reset();
    m_buffer.reset();
    if (m_module != nullptr) EngFreeModule(m_module);
}

// Asks the standard stream, so it works even when the kind gave no virtual stream.
int32_t GInputStreamNT::position() { return static_cast<int32_t>(m_in->tellg()); }

void GInputStreamNT::makeStream(const void* bytes, size_t size, int kind)
{
    m_buffer = std::make_unique<GMemoryStreamBuffer>(static_cast<char*>(const_cast<void*>(bytes)), size);
    m_in = std::make_unique<std::istream>(m_buffer.get());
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
