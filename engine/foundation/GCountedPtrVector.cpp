#include "engine/foundation/GCountedPtrVector.h"

#include "platform/rw/RWThrow.h"

#include <utility>

namespace {

constexpr uint32_t kGrowth = 64;

}  // namespace

GCountedPtrVector::GCountedPtrVector(uint32_t capacity)
    : m_capacity(capacity), m_elements(std::make_unique<GCountedPtr[]>(capacity))
{ }

GCountedPtrVector::GCountedPtrVector(const GCountedPtrVector& other)
    : m_capacity(other.m_capacity),
      m_elements(std::make_unique<GCountedPtr[]>(other.m_capacity)),
      m_length(other.m_length)
{
    for (uint32_t i = 0; i < m_length; ++i) {
        m_elements[i] = other.m_elements[i];
    }
}

GCountedPtrVector& GCountedPtrVector::operator=(const GCountedPtrVector& other)
{
    if (this != &other) {
        GCountedPtrVector copy(other);
        std::swap(m_capacity, copy.m_capacity);
        std::swap(m_elements, copy.m_elements);
        std::swap(m_length, copy.m_length);
    }
    return *this;
}

GCountedPtrVector::~GCountedPtrVector() = default;

int32_t GCountedPtrVector::index(const GCountedPtr& handle) const
{
    for (uint32_t i = 0; i < m_length; ++i) {
        if (m_elements[i] == handle) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void GCountedPtrVector::append(const GCountedPtr& handle)
{
    growWhenFull();
    m_elements[m_length++] = handle;
}

uint32_t GCountedPtrVector::occurrencesOf(const GCountedPtr& handle) const
{
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_length; ++i) {
        count += m_elements[i] == handle ? 1 : 0;
    }
    return count;
}

int GCountedPtrVector::remove(const GCountedPtr& handle)
{
    const int32_t i = index(handle);
    if (i < 0) {
        return 0;
    }
    removeAt(static_cast<uint32_t>(i));
    return 1;
}

uint32_t GCountedPtrVector::removeAll(const GCountedPtr& handle)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_length; ++i) {
        if (!(m_elements[i] == handle)) {
            if (kept != i) {
                m_elements[kept] = std::move(m_elements[i]);
            }
            ++kept;
        }
    }
    const uint32_t removed = m_length - kept;
    for (uint32_t i = kept; i < m_length; ++i) {
        m_elements[i] = nullptr;
    }
    m_length = kept;
    return removed;
}

[[noreturn]] void GCountedPtrVector::throwIndex(uint32_t i) const { RWThrowIndexErr(i, m_length); }

void GCountedPtrVector::insertAt(uint32_t i, const GCountedPtr& handle)
{
    if (i > m_length) {
        RWThrowIndexErr(i, m_length);
    }
    growWhenFull();
    for (uint32_t j = m_length; j > i; --j) {
        m_elements[j] = std::move(m_elements[j - 1]);
    }
    m_elements[i] = handle;
    ++m_length;
}

GCountedPtr GCountedPtrVector::removeAt(uint32_t i)
{
    GCountedPtr taken(std::move(at(i)));
    for (uint32_t j = i + 1; j < m_length; ++j) {
        m_elements[j - 1] = std::move(m_elements[j]);
    }
    --m_length;
    return taken;
}

void GCountedPtrVector::clear(uint32_t capacity)
{
    // Take the elements out first: releasing a child may run code that looks
    // at this vector.
    std::unique_ptr<GCountedPtr[]> old = std::exchange(m_elements, std::make_unique<GCountedPtr[]>(capacity));
    m_capacity = capacity;
    m_length = 0;
}

void GCountedPtrVector::growWhenFull()
{
    if (m_length < m_capacity) {
        return;
    }
    moveTo(m_length + kGrowth);
}

void GCountedPtrVector::reserve(uint32_t capacity)
{
    if (capacity > m_capacity) {
        moveTo(capacity);
    }
}

void GCountedPtrVector::moveTo(uint32_t capacity)
{
    auto elements = std::make_unique<GCountedPtr[]>(capacity);
    for (uint32_t i = 0; i < m_length; ++i) {
        elements[i] = std::move(m_elements[i]);
    }
    m_elements = std::move(elements);
    m_capacity = capacity;
}
