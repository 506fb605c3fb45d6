/*
 * Keeps an ordered list of colour objects that the table owns, and copies, compares, saves and
 * restores it. The vector holds plain pointers, so each path that fills it clones or restores an
 * object for it, and deleteColors is what frees them. Null entries are legal and keep their place,
 * because an entry's position is the pixel value it stands for. Saving writes the version, the
 * count and then the entries, and restoring reads them in that same order.
 */
#include "engine/raster/GPaletteTable.h"

#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GColor.h"
#include "engine/graphics/GRGBColor.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWThrow.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <memory>

namespace {

KV_REGISTER_CLASS(GPaletteTable);

bool isPaletteColor(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GColor);
}

}  // namespace

GPaletteTable::GPaletteTable()
{
    GRGBColor white(255, 255, 255, 255);
    GRGBColor black(0, 0, 0, 255);
    // The vector only borrows the two local colours; copyColors clones them, so the table does not
    // depend on them after the constructor ends.
    GColorVector colors;
    colors.append(&white);
    colors.append(&black);
    copyColors(colors);
}

GPaletteTable::GPaletteTable(const GColorVector& colors) { copyColors(colors); }

GPaletteTable::GPaletteTable(const GPaletteTable& other) : MPersistentClass(other) { copyColors(other.m_colors); }

GPaletteTable& GPaletteTable::operator=(const GPaletteTable& other)
{
    // Without this test deleteColors would destroy the very colours that are about to be copied.
    if (this == &other) return *this;
    MPersistentClass::operator=(other);
    deleteColors();
    copyColors(other.m_colors);
    return *this;
}

GPaletteTable::~GPaletteTable() { deleteColors(); }

void GPaletteTable::deleteColors()
{
    for (uint32_t i = 0; i < m_colors.entries(); ++i)
        delete m_colors[i];
    m_colors.clear();
}

// A copy is held until the table keeps it, and the copies kept so far go
// when one fails, so that memory running out part way loses none (a
// constructor that throws never reaches the destructor).
void GPaletteTable::copyColors(const GColorVector& colors)
{
    try {
        for (uint32_t i = 0; i < colors.entries(); ++i) {
            // A null entry is appended as null instead of being skipped, so the colours after it
            // keep their index.
            std::unique_ptr<GColor> copy(colors[i] == nullptr ? nullptr : static_cast<GColor*>(colors[i]->copy()));
            m_colors.append(copy.get());
            (void)copy.release();
        }
    } catch (...) {
        deleteColors();
        throw;
    }
}

GColor* GPaletteTable::at(uint32_t index) const
{
    if (index >= m_colors.entries()) RWThrowIndexErr(index, m_colors.entries());
    return m_colors[index];
}

bool GPaletteTable::isGrayScale() const
{
    for (uint32_t i = 0; i < m_colors.entries(); ++i) {
        if (m_colors[i] == nullptr) continue;
        GRGBColor rgb;
        m_colors[i]->toRGB(rgb);
        // Two comparisons are enough, since red == green and green == blue give red == blue; (80,
        // 80, 81) fails on the second.
        if (rgb.red() != rgb.green() || rgb.green() != rgb.blue()) return false;
    }
    return true;
}

bool GPaletteTable::isEquivalent(const MPersistentObject* other) const
{
    // The class check comes before the static_cast below, which relies on it.
    if (other == nullptr || other->isA() != isA() || !MPersistentObject::isEquivalent(other)) return false;
    const auto* that = static_cast<const GPaletteTable*>(other);
    if (that->entries() != entries()) return false;
    for (uint32_t i = 0; i < entries(); ++i) {
        const GColor* mine = m_colors[i];
        const GColor* theirs = that->m_colors[i];
        if (mine == nullptr || theirs == nullptr) {
            // At least one side is null here, so the pointers are equal only when both are; a null
            // matches nothing but a null at the same index.
            if (mine != theirs) return false;
            continue;
        }
        if (mine->isDifferent(theirs)) return false;
    }
    return true;
}

template <class Sink>
void GPaletteTable::saveFields(Sink& sink) const
{
    sink << version() << m_colors.entries();
    for (uint32_t i = 0; i < m_colors.entries(); ++i)
        sink << static_cast<const RWCollectable*>(m_colors[i]);
}

template <class Source>
void GPaletteTable::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // The old colours go only once the version has been accepted; if the count is then refused,
    // the table stays empty.
    deleteColors();
    uint32_t count = 0;
    source >> count;
    if (!source.good() || !source.checkCount(count)) return;
    for (uint32_t i = 0; i < count && source.good(); ++i) {
        RWCollectable* entry = tryRecursiveRestore(source, isPaletteColor, eRestoreUse_Owned);
        if (!source.good()) {
            // The entry has not joined the table yet, so deleteColors would never reach it; the
            // entries appended before it stay.
            delete entry;
            return;
        }
        m_colors.append(static_cast<GColor*>(static_cast<MPersistentObject*>(entry)));
    }
}

template class MPersistentClass<GPaletteTable, MPersistentObject, ClassID::GPaletteTable>;
