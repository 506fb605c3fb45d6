/*
 * Gives text and binary objects their own cache and string operations on top of the base class's
 * requests. Values are cached exactly as answered, so a text keeps its two symbol-set bytes in
 * front; SetString adds them when writing, and the readers step over them. Integer access has no
 * meaning here and sends no request.
 */
#include "toolbox/bus/pml/CPMLStringObject.h"

#include "toolbox/bus/pml/PMLTypes.h"

#include <algorithm>

// Called with the cache lock held. m_valueLength, not the closing zero, marks the end of the
// value, because a value of 256 bytes leaves no room for that zero.
void CPMLStringObject::StoreAnswer(std::span<const uint8_t> value, uint8_t type)
{
    const size_t length = std::min(value.size(), m_value.size());
    std::copy_n(value.begin(), length, m_value.begin());
    m_valueLength = static_cast<uint32_t>(length);
    if (length < m_value.size()) m_value[length] = 0;
    m_cachedType = type;
}

int CPMLStringObject::GetValue(uint32_t& value, uint8_t& type)
{
    value = 0;
    type = ePMLType_Text;
    return 0;
}

int CPMLStringObject::GetString(std::span<uint8_t> buffer, uint8_t& type)
{
    std::fill(buffer.begin(), buffer.end(), 0);
    std::vector<uint8_t> value;
    uint8_t fetchedType = 0;
    // The symbol-set bytes count towards the size: a text of 10 characters needs a 12-byte buffer.
    // The value has already been cached when this check fails.
    if (PMLObjectStatus(Fetch(value, fetchedType)) != 0 || value.size() > buffer.size()) return -1;
    if (ValueType() == ePMLType_Text) {
        // The symbol-set bytes are not part of the text.
        if (value.size() > 2) std::copy(value.begin() + 2, value.end(), buffer.begin());
    } else {
        std::copy(value.begin(), value.end(), buffer.begin());
    }
    type = fetchedType;
    return 0;
}

int CPMLStringObject::SetString(std::span<const uint8_t> text, std::span<uint8_t> echo)
{
    // A text of 254 bytes is accepted, but its last byte is dropped, which leaves room for a
    // terminator in the caller's length. With the symbol set at most 255 bytes are sent.
    if (text.size() > kMaxSetText + 1) return -1;
    const size_t length = std::min(text.size(), kMaxSetText);
    std::array<uint8_t, kValueCapacity> value {kPMLSymbolSet[0], kPMLSymbolSet[1]};
    std::copy_n(text.begin(), length, value.begin() + 2);

    std::array<uint8_t, kValueCapacity> answer {};
    uint8_t type = CachedType();
    uint32_t answered = 0;
    const int32_t status = Request(ePMLCommand_Set, std::span(value.data(), length + 2), answer, answered, type);
    if (status >= 0) {
        std::lock_guard<std::mutex> lock(m_cacheLock);
        StoreAnswer(std::span(answer.data(), std::min<size_t>(answered, answer.size())), type);
    }
    if (!echo.empty()) {
        std::fill(echo.begin(), echo.end(), 0);
        // Below 3 bytes the answer holds no text after the symbol set. One byte of echo is kept
        // back, so the echoed text ends in a zero.
        if (status >= 0 && answered >= 3)
            std::copy_n(answer.begin() + 2, std::min<size_t>(answered - 2, echo.size() - 1), echo.begin());
    }
    return PMLObjectStatus(status);
}

int CPMLStringObject::SetValue(uint32_t, uint32_t& reply)
{
    reply = 0;
    return -1;
}

void CPMLStringObject::GetCachedText(std::span<uint8_t> buffer, uint8_t& type) const
{
    std::fill(buffer.begin(), buffer.end(), 0);
    std::lock_guard<std::mutex> lock(m_cacheLock);
    type = m_cachedType;
    if (m_valueLength <= 2 || buffer.empty()) return;
    // Copies at most one byte less than the buffer holds, so the result stays zero-terminated.
    std::copy_n(m_value.begin() + 2, std::min<size_t>(m_valueLength - 2, buffer.size() - 1), buffer.begin());
}

uint32_t CPMLStringObject::SetCachedText(std::span<const uint8_t> text, uint8_t type)
{
    std::lock_guard<std::mutex> lock(m_cacheLock);
    // Calls StoreAnswer and MarkChanged under the same lock, which both of them require.
    StoreAnswer(text, type);
    return MarkChanged();
}
