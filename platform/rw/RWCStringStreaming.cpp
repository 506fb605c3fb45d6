/*
 * Stores a string as a 32-bit length followed by its bytes and restores it in the same order,
 * replacing the current text only after the read has succeeded.
 */
#include "platform/rw/RWCString.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

// Virtual streams: the length word, then the character run (which a binary
// stream prefixes with the length again).
void RWCString::saveOn(RWvostream& stream) const
{
    stream << static_cast<uint32_t>(m_text.size());
    stream.putString(m_text.data(), m_text.size());
}

void RWCString::saveOn(RWFile& file) const
{
    file << static_cast<uint32_t>(m_text.size());
    if (!file.Write(m_text.data(), m_text.size())) file.setFail("write failed");
}

void RWCString::saveOn(RWSizeCounter& counter) const
{
    // These are the same two writes as in the file form; a change to that layout has to be made
    // here too.
    counter << static_cast<uint32_t>(m_text.size());
    (void)counter.Write(m_text.data(), m_text.size());
}

void RWCString::restoreFrom(RWvistream& stream)
{
    uint32_t n = 0;
    stream >> n;
    if (!stream.checkCount(n)) return;
    std::string text;
    stream.getString(text, n);
    if (stream.good()) m_text = std::move(text);
}

void RWCString::restoreFrom(RWFile& file)
{
    uint32_t n = 0;
    file >> n;
    // The count comes from the file, so it is checked against the bytes left before a string of
    // that size is allocated.
    if (!file.checkCount(n)) return;
    std::string text(n, '\0');
    if (file.Read(text.data(), n)) m_text = std::move(text);
}
