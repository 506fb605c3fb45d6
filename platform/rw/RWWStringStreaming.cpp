/*
 * Stores a wide string as a 32-bit unit count followed by the units, and reads it back in that
 * order. The counter overload takes the same steps as the RWFile one: "abc" counts 4 + 6 = 10
 * bytes. Restores read into a local string and move it into place only on success.
 */
#include "platform/rw/RWWString.h"

#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

// The count of 16-bit characters, then the characters.
void RWWString::saveOn(RWvostream& stream) const
{
    stream << static_cast<uint32_t>(m_text.size());
    stream.putWide(m_text.data(), m_text.size());
}

void RWWString::saveOn(RWFile& file) const
{
    file << static_cast<uint32_t>(m_text.size());
    if (!file.Write(m_text.data(), m_text.size())) file.setFail("write failed");
}

void RWWString::saveOn(RWSizeCounter& counter) const
{
    counter << static_cast<uint32_t>(m_text.size());
    (void)counter.Write(m_text.data(), m_text.size());
}

void RWWString::restoreFrom(RWvistream& stream)
{
    uint32_t n = 0;
    stream >> n;
    if (!stream.checkCount(n)) return;
    std::u16string text;
    stream.getWide(text, n);
    if (stream.good()) m_text = std::move(text);
}

void RWWString::restoreFrom(RWFile& file)
{
    uint32_t n = 0;
    file >> n;
    // The count comes from the data, so it is checked before it sizes the buffer.
    if (!file.checkCount(n)) return;
    std::u16string text(n, u'\0');
    if (file.Read(text.data(), n)) m_text = std::move(text);
}
