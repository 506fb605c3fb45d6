/*
 * Turns character advances and a baseline angle into x and y steps in device units, then edits,
 * compares, copies and streams them. For a quarter turn the angle constructor leaves the axis
 * without movement with no array, and x, y and set treat a missing array as zeros. Code that
 * writes into an existing block calls makeOwned first, since the writable accessor answers null
 * for borrowed values. saveArray and restoreArray define one layout and must change together.
 */
#include "engine/fonts/GTextEscapements.h"

#include "engine/foundation/GAngle.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

KV_REGISTER_CLASS(GTextEscapements);

// The values of a block, owned or borrowed; the writable accessor answers
// null for borrowed ones.
const int16_t* readValues(const GElementBlock& block) { return block.values(); }

std::unique_ptr<GElementBlock> copyOf(const std::unique_ptr<GElementBlock>& block)
{
    if (block == nullptr) return nullptr;
    return std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, block->count(), readValues(*block));
}

int16_t valueAt(const std::unique_ptr<GElementBlock>& block, uint16_t i)
{
    return block != nullptr && i < block->count() ? readValues(*block)[i] : 0;
}

const int16_t* arrayOf(const std::unique_ptr<GElementBlock>& block)
{
    return block != nullptr && block->count() != 0 ? readValues(*block) : nullptr;
}

// Two present, different arrays compare by value; otherwise the pointers
// must be the same.
bool sameArray(const std::unique_ptr<GElementBlock>& a, const std::unique_ptr<GElementBlock>& b)
{
    // True here means both arrays are missing. A missing array and an array of zeros therefore
    // differ, although x and y read the same from both.
    if (a == nullptr || b == nullptr) return a == b;
    if (a->count() != b->count()) return false;
    return a->count() == 0 || std::memcmp(readValues(*a), readValues(*b), size_t {a->count()} * 2) == 0;
}

void negate(GElementBlock& block)
{
    // In the loop values() would be null for a borrowed block, so the copy comes first. The cast
    // keeps 16 bits: 100 becomes -100, and -32768 stays -32768.
    block.makeOwned();
    for (uint32_t i = 0; i < block.count(); ++i)
        block.values()[i] = static_cast<int16_t>(-block.values()[i]);
}

// Truncation toward zero to 16 bits.
int16_t truncated(float value) { return static_cast<int16_t>(static_cast<int64_t>(std::trunc(value))); }

template <class Sink>
void saveArray(Sink& sink, const std::unique_ptr<GElementBlock>& block, uint16_t count)
{
    // The flag tells the reader whether values follow. A block shorter than count is then padded
    // with 0, because restoreArray reads exactly count values.
    sink << int32_t {block != nullptr ? 1 : 0};
    if (block == nullptr) return;
    for (uint16_t i = 0; i < count; ++i)
        sink << valueAt(block, i);
}

template <class Source>
bool restoreArray(Source& source, uint16_t count, std::unique_ptr<GElementBlock>& block)
{
    int32_t flag = 0;
    source >> flag;
    if (!source.good()) return false;
    // A flag other than 1 means no array: the restore goes on, with the caller's block left null
    // and no values read.
    if (flag != 1) return true;
    if (!source.checkCount(count)) return false;
    std::vector<int16_t> values(count);
    for (int16_t& value : values)
        source >> value;
    if (!source.good()) return false;
    block = std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, count, values.data());
    return true;
}

}  // namespace

GTextEscapements::GTextEscapements(GElementBlock* xBlock, GElementBlock* yBlock, uint16_t count)
    : m_xBlock(xBlock), m_yBlock(yBlock), m_count(count)
{ }

GTextEscapements::GTextEscapements(const GAngle& angle, GElementBlock* advances)
{
    // Ownership is taken first, so the early return below frees nothing by hand and leaks nothing.
    std::unique_ptr<GElementBlock> block(advances);
    m_count = block != nullptr ? static_cast<uint16_t>(block->count()) : 0;
    const float degrees = angle.degrees();
    // Quarter turns are matched exactly and keep the advances unrounded on one axis. An advance of
    // 100 gives x 100 at 0 degrees, y -100 at 90, x -100 at 180 and y 100 at 270.
    if (degrees == 0.0f) {
        m_xBlock = std::move(block);
    } else if (degrees == 90.0f) {
        if (block != nullptr) negate(*block);
        m_yBlock = std::move(block);
    } else if (degrees == 180.0f) {
        if (block != nullptr) negate(*block);
        m_xBlock = std::move(block);
    } else if (degrees == 270.0f) {
        m_yBlock = std::move(block);
    } else {
        if (block == nullptr) return;
        block->makeOwned();
        m_yBlock = std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, block->count());
        const float cosine = static_cast<float>(angle.cos());
        const float sine = static_cast<float>(angle.sin());
        // Positions are rounded from the running total and each step is the difference of two
        // positions, so rounding errors do not add up along the text. At 45 degrees, advances of
        // 100 and 100 total 100 and 200, giving x positions 71 and 141 and steps 71 and 70; the y
        // steps are -71 and -70.
        uint32_t sum = 0;
        int16_t px = 0, py = 0;
        for (uint32_t i = 0; i < block->count(); ++i) {
            sum += static_cast<uint16_t>(block->values()[i]);
            const int16_t x = truncated(static_cast<float>(sum) * cosine + 0.5f);
            const int16_t y = truncated(-(static_cast<float>(sum) * sine + 0.5f));
            // Advance i is already in sum, so its place can take the x step; storing the step
            // before the addition would lose the advance.
            block->values()[i] = static_cast<int16_t>(x - px);
            m_yBlock->values()[i] = static_cast<int16_t>(y - py);
            px = x;
            py = y;
        }
        m_xBlock = std::move(block);
    }
}

GTextEscapements::GTextEscapements(const GTextEscapements& other)
    : MPersistentClass(other),
      m_xBlock(copyOf(other.m_xBlock)),
      m_yBlock(copyOf(other.m_yBlock)),
      m_count(other.m_count)
{ }

GTextEscapements& GTextEscapements::operator=(const GTextEscapements& other)
{
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    m_xBlock = copyOf(other.m_xBlock);
    m_yBlock = copyOf(other.m_yBlock);
    m_count = other.m_count;
    return *this;
}

GTextEscapements::~GTextEscapements() = default;

bool GTextEscapements::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GTextEscapements*>(other);
    return m_count == that->m_count && sameArray(m_xBlock, that->m_xBlock) && sameArray(m_yBlock, that->m_yBlock);
}

const int16_t* GTextEscapements::xArray() const { return arrayOf(m_xBlock); }

const int16_t* GTextEscapements::yArray() const { return arrayOf(m_yBlock); }

void GTextEscapements::setX(uint16_t i, int16_t value) { set(m_xBlock, i, value); }

void GTextEscapements::setY(uint16_t i, int16_t value) { set(m_yBlock, i, value); }

void GTextEscapements::ownArrays()
{
    if (m_xBlock != nullptr) m_xBlock->makeOwned();
    if (m_yBlock != nullptr) m_yBlock->makeOwned();
}

void GTextEscapements::set(std::unique_ptr<GElementBlock>& block, uint16_t i, int16_t value)
{
    if (block == nullptr) {
        if (value == 0) return;
        block = std::make_unique<GElementBlock>(GElementBlock::eWidth_Word, m_count);
    }
    // With count 3 and no x array, setX(1, 5) leaves 0, 5, 0. A borrowed block is copied even when
    // i turns out to be past its end.
    block->makeOwned();
    if (i < block->count()) block->values()[i] = value;
}

template <class Sink>
void GTextEscapements::saveFields(Sink& sink) const
{
    sink << version() << m_count;
    saveArray(sink, m_xBlock, m_count);
    saveArray(sink, m_yBlock, m_count);
}

template <class Source>
void GTextEscapements::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    uint16_t count = 0;
    source >> count;
    // Both arrays are read into locals and moved in together after the last read, so a failed
    // restore leaves the count and arrays as they were.
    std::unique_ptr<GElementBlock> xBlock, yBlock;
    if (!source.good() || !restoreArray(source, count, xBlock) || !restoreArray(source, count, yBlock)) return;
    m_count = count;
    m_xBlock = std::move(xBlock);
    m_yBlock = std::move(yBlock);
}

template class MPersistentClass<GTextEscapements, MPersistentObject, ClassID::GTextEscapements>;
