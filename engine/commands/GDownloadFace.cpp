/*
 * Carries one owned font face and an encoding to the visitors that download it. Glyphs are
 * prepared from that pair both when the command takes ownership of its data and when it is saved,
 * so either path leaves the face ready. Equivalence, copying and storage use the same pair and
 * pass over the font number, face name and extra value.
 */
#include "engine/commands/GDownloadFace.h"

#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GFont.h"
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MPersistentObjectStreaming.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWSizeCounter.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <cstring>
#include <type_traits>

KV_REGISTER_CLASS(GDownloadFace);

GDownloadFace::GDownloadFace() = default;

GDownloadFace::GDownloadFace(GFont* face, int32_t encoding) : m_face(face), m_encoding(encoding) { }

// The members not listed start from their defaults, so the copy has font number 0, an empty face
// name and extra value 0.
GDownloadFace::GDownloadFace(const GDownloadFace& other)
    : MPersistentClass(other),
      m_face(other.m_face != nullptr ? static_cast<GFont*>(other.m_face->copy()) : nullptr),
      m_encoding(other.m_encoding)
{ }

// Defined here because unique_ptr needs the complete GFont to delete it, and the header only
// declares that class.
GDownloadFace::~GDownloadFace() = default;

bool GDownloadFace::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    if (other == nullptr || other->isA() != isA()) return false;
    const auto* that = static_cast<const GDownloadFace*>(other);
    if (m_encoding != that->m_encoding) return false;
    const GFont* theirs = that->m_face.get();
    // Also answers true when both faces are missing, so the next line gives false when just one
    // is.
    if (m_face.get() == theirs) return true;
    return m_face != nullptr && theirs != nullptr && m_face->isEquivalent(theirs);
}

void GDownloadFace::ownData()
{
    GCommand::ownData();
    prepareGlyphs();
}

uint16_t GDownloadFace::accept(GVisitor* visitor) { return visitor->visitDownloadFace(this); }

// Releasing first leaves reset nothing to delete, so the old face survives for whoever holds its
// pointer.
int32_t GDownloadFace::setFace(GFont* face)
{
    (void)m_face.release();
    m_face.reset(face);
    return 1;
}

GFont* GDownloadFace::replaceFace(GFont* face)
{
    m_face.reset(face);
    return face;
}

int32_t GDownloadFace::setFontNumber(uint16_t number)
{
    m_fontNumber = number;
    return 1;
}

void GDownloadFace::faceName(char* buffer) const { std::memcpy(buffer, m_faceName, std::strlen(m_faceName) + 1); }

int32_t GDownloadFace::setFaceName(const char* name)
{
    // A name of 200 characters gives length 128, and the zero then lands in index 128, the last of
    // the 129 bytes.
    const size_t length = name != nullptr ? strnlen(name, kMaxFaceName) : 0;
    if (length != 0) std::memcpy(m_faceName, name, length);
    m_faceName[length] = '\0';
    return 1;
}

int32_t GDownloadFace::setExtraValue(int32_t value)
{
    m_extraValue = value;
    return 1;
}

int32_t GDownloadFace::encodingClass(int32_t encoding) { return GTextStringGraphic::encodingClass(encoding); }

int32_t GDownloadFace::isLeadByte(int32_t encoding, uint8_t byte)
{
    return GTextStringGraphic::isLeadByte(encoding, byte);
}

// Bitmap faces prepare glyph bitmaps, the others their outlines.
void GDownloadFace::prepareGlyphs() const
{
    if (m_face != nullptr) (void)m_face->prepareGlyphRange(m_face->fontKind() == 1 ? 1 : 2, m_encoding);
}

template <class Sink>
void GDownloadFace::saveFields(Sink& sink) const
{
    // The glyphs must be prepared before the face is written; a size count leaves the face
    // untouched.
    if constexpr (!std::is_same_v<Sink, RWSizeCounter>) prepareGlyphs();
    sink << version() << static_cast<const RWCollectable*>(m_face.get()) << m_encoding;
}

// Another version restores the command part only.
template <class Source>
void GDownloadFace::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    // Owns the new face while the encoding is still being read: if that read fails, the new face
    // is deleted and the old pair stays.
    std::unique_ptr<GFont> face(restoreOwnedObjectOf<GFont>(source));
    if (!source.good()) return;
    int32_t encoding = 0;
    source >> encoding;
    if (!source.good()) return;
    // Face and encoding change together, after both reads succeeded; the previous face is deleted
    // here.
    m_face = std::move(face);
    m_encoding = encoding;
}

template class MPersistentClass<GDownloadFace, GCommand, ClassID::GDownloadFace>;
