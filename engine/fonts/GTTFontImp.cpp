/*
 * Implements a TrueType font body by forwarding each table, glyph and metrics question to its
 * GTTFontFile together with the body's font ID. Without a file the questions answer 0. The logic
 * of its own lies in preparing glyphs: cacheGlyph turns a code into a glyph and has the file
 * download it, and prepareTextGlyphs remembers per character set which codes are done. That memory
 * holds only while the source's version is the one noted in m_preparedVersion, so preparedCodes
 * compares the two before handing out flags.
 */
#include "engine/fonts/GTTFontImp.h"

#include "engine/fonts/GFontRequest.h"
#include "engine/fonts/GTTFilePool.h"
#include "engine/fonts/GTTFontFile.h"
#include "engine/fonts/GTextString.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/bytes/WordRuns.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <bit>

namespace {

KV_REGISTER_CLASS(GTTFontImp);

// The filter restoreFields gives to tryRecursiveRestore; its static casts to GTTFontFile depend on
// this check of the class.
bool isFontFile(const RWCollectable& object)
{
    const auto* persistent = dynamic_cast<const MPersistentObject*>(&object);
    return persistent != nullptr && persistent->isKindOf(ClassID::GTTFontFile);
}

}  // namespace

// Defaulted here and not in the header, where GTTFontFile is only declared: the unique_ptr needs
// the whole class to delete it. The destructor below is here for the same reason.
GTTFontImp::GTTFontImp() = default;

GTTFontImp::GTTFontImp(const GFontRequest& request) : MPersistentClass(request)
{
    // Without a process-wide pool the body simply has no file.
    if (GTTFilePool* pool = TTFilePool()) m_fontFile.reset(pool->openSource(fontId()));
}

// The prepared codes and the download flag also start afresh in the copy.
GTTFontImp::GTTFontImp(const GTTFontImp& other) : MPersistentClass(other) { }

GTTFontImp::~GTTFontImp() = default;

int32_t GTTFontImp::hasFontData() { return m_fontFile ? m_fontFile->hasFontData(fontId()) : 0; }

void GTTFontImp::markForSave(uint32_t context)
{
    GFontImp::markForSave(context);
    if (m_fontFile) m_fontFile->markForSave(context);
}

uint32_t GTTFontImp::sourceVersion() const { return m_fontFile ? m_fontFile->sourceVersion() : 0; }

int32_t GTTFontImp::underlinePosition(int32_t& position, int32_t& thickness)
{
    return m_fontFile ? m_fontFile->underlinePosition(fontId(), m_info.emSize, position, thickness) : 0;
}

int32_t GTTFontImp::strikeOutPosition(int32_t& position, int32_t& thickness)
{
    return m_fontFile ? m_fontFile->strikeOutPosition(fontId(), m_info.emSize, position, thickness) : 0;
}

int32_t GTTFontImp::prepareForDownload()
{
    // The source loads the tables once, so only the body's first call asks.
    if (m_fontFile && !m_downloadTablesAsked) (void)m_fontFile->loadDownloadTables(fontId(), m_info.characterSet);
    // Set even when there is no file; restoreFields clears it when it brings a new one.
    m_downloadTablesAsked = true;
    // The outcome of the loading is dropped, so this answers 1 whatever happened to the tables.
    return 1;
}

int32_t GTTFontImp::cacheGlyph(uint16_t code, int32_t characterSet)
{
    if (!m_fontFile) return 0;
    // Uses the body's own glyphIndex, so a vertical font gets its vertical glyph. The code is
    // passed along too, since the source asks for metrics by glyph or by code depending on the
    // selector.
    const uint16_t glyph = glyphIndex(code, characterSet);
    return m_fontFile->downloadGlyph(fontId(), glyph, code, characterSet, m_rendition.auxiliaryValue, m_info);
}

int32_t GTTFontImp::prepareGlyphRange(int32_t mode, int32_t characterSet)
{
    if ((mode & 2) == 0) return 1;
    int32_t answer = 1;
    // Tries 224 codes. The counter is wider than a byte because a uint8_t could never exceed 255
    // and the loop would not end.
    for (uint16_t code = 32; code <= 255; ++code)
        if (cacheGlyph(code, characterSet) == 0) answer = 0;
    return answer;
}

// Preparing a code again would only find its glyph in the source's caches,
// so a code is prepared once; one that failed is tried again.
int32_t GTTFontImp::prepareTextGlyphs(const GTextString& text, int32_t mode)
{
    if ((mode & 2) == 0) return 1;
    // Preparing an empty text succeeds without a file, any other fails. The return also protects
    // preparedCodes, which uses m_fontFile without a test.
    if (!m_fontFile) return text.length() == 0 ? 1 : 0;
    const int32_t characterSet = text.encoding();
    // The test below compares the OR of the codes with the size of this table. Codes 65 and 66 OR
    // to 67, below 256, so their flags can be read directly; 65 and 300 OR to 365, so a table of
    // 256 sends the text to the loop.
    std::vector<uint8_t>& prepared = preparedCodes(characterSet);
    // Mostly every code of a text was prepared before: one look-up a code,
    // ANDed without a branch, tells so. Every code lies below the table's
    // size, a power of two, when no code has a bit at or above it.
    if (const uint16_t* code = text.allWideChars(); code != nullptr &&
        kv::platform::orOfWords(code, text.length()) < prepared.size() &&
        kv::platform::everyCodeFlagged(prepared.data(), code, text.length()))
        return 1;
    int32_t answer = 1;
    bool tried = false;
    text.forEachCode([&](uint16_t, uint16_t code) {
        // A code beyond the table counts as not prepared. This also skips a code repeated within
        // the text once its first occurrence succeeded.
        if (code < prepared.size() && prepared[code] != 0) return;
        tried = true;
        // A failure leaves the flag at 0 and moves on to the next code, so one bad glyph does not
        // stop the rest.
        if (cacheGlyph(code, characterSet) == 0) {
            answer = 0;
            return;
        }
        // Rounds up to a power of two, which the OR test above needs: code 300 gives 301 and so
        // 512 flags. The old flags are kept and the new ones start at 0.
        if (code >= prepared.size()) prepared.resize(std::bit_ceil(code + size_t {1}), 0);
        prepared[code] = 1;
    });
    // Caching glyphs may have changed the version preparedCodes noted.
    if (tried) m_preparedVersion = m_fontFile->sourceVersion();
    return answer;
}

std::vector<uint8_t>& GTTFontImp::preparedCodes(int32_t characterSet)
{
    // The caller must have made sure there is a file.
    const uint32_t version = m_fontFile->sourceVersion();
    if (version != m_preparedVersion) {
        m_prepared.clear();
        m_preparedVersion = version;
    }
    for (PreparedCodes& codes : m_prepared)
        if (codes.characterSet == characterSet) return codes.flags;
    // Adding a set can move the vector's elements, so a reference from an earlier call must not be
    // used after this.
    PreparedCodes& codes = m_prepared.emplace_back();
    codes.characterSet = characterSet;
    // The flags start at 0, and 256 is the smallest size that covers the single-byte codes.
    codes.flags.resize(256);
    return codes.flags;
}

uint32_t GTTFontImp::readTable(uint32_t index, int32_t cacheFlag, GByteBlock*& block)
{
    // Cleared first, so the caller sees null when there is no file to do it.
    block = nullptr;
    return m_fontFile ? m_fontFile->readTable(fontId(), index, cacheFlag, block) : 0;
}

uint32_t GTTFontImp::readTablePart(
    uint32_t index, uint32_t offset, int32_t cacheFlag, uint8_t* destination, uint32_t length)
{
    return m_fontFile ? m_fontFile->readTablePart(fontId(), index, offset, cacheFlag, destination, length) : 0;
}

uint32_t GTTFontImp::glyphData(int32_t cacheFlag, uint16_t glyph, GByteBlock*& block)
{
    block = nullptr;
    return m_fontFile ? m_fontFile->glyphData(fontId(), cacheFlag, glyph, block) : 0;
}

int32_t GTTFontImp::glyphMetrics(
    int32_t cacheFlag, uint16_t glyph, uint16_t code, GByteBlock*& block, int32_t first, int32_t second, GFontInfo info)
{
    block = nullptr;
    return m_fontFile ? m_fontFile->glyphMetrics(fontId(), cacheFlag, glyph, code, block, first, second, info) : 0;
}

int32_t GTTFontImp::glyphOutline(uint16_t glyph, int16_t value16, int32_t value32, GFontInfo info)
{
    return m_fontFile ? m_fontFile->glyphOutline(fontId(), glyph, value16, value32, info) : 0;
}

uint32_t GTTFontImp::glyphOffset(uint16_t glyph) { return m_fontFile ? m_fontFile->glyphOffset(fontId(), glyph) : 0; }

int32_t GTTFontImp::fontBox(int16_t box[4]) { return m_fontFile ? m_fontFile->fontBox(fontId(), box) : 0; }

uint16_t GTTFontImp::glyphIndex(uint16_t code, int32_t characterSet)
{
    // The direction comes from the body's font information and not from the caller.
    return m_fontFile ? m_fontFile->glyphIndex(fontId(), m_info.isVertical, code, characterSet) : 0;
}

int32_t GTTFontImp::numGlyphs(uint16_t& count) { return m_fontFile ? m_fontFile->numGlyphs(fontId(), count) : 0; }

int32_t GTTFontImp::descender(int16_t& value) { return m_fontFile ? m_fontFile->descender(fontId(), value) : 0; }

int32_t GTTFontImp::horizontalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    return m_fontFile ? m_fontFile->horizontalMetrics(fontId(), glyph, advance, sideBearing) : 0;
}

int32_t GTTFontImp::verticalMetrics(uint16_t glyph, uint16_t& advance, int16_t& sideBearing)
{
    return m_fontFile ? m_fontFile->verticalMetrics(fontId(), glyph, advance, sideBearing) : 0;
}

uint32_t GTTFontImp::tableLength(uint32_t index) { return m_fontFile ? m_fontFile->tableLength(fontId(), index) : 0; }

bool GTTFontImp::isEquivalent(const MPersistentObject* other) const
{
    if (other == this) return true;
    // Demands exactly the same class, which makes the static_cast below valid, and compares the
    // bitmap font part before the files.
    if (other == nullptr || other->isA() != isA() || !GBitmapFontImp::isEquivalent(other)) return false;
    const GTTFontFile* theirs = static_cast<const GTTFontImp*>(other)->m_fontFile.get();
    // Also true when neither body has a file; the next line then handles the case where just one
    // has.
    if (m_fontFile.get() == theirs) return true;
    if (!m_fontFile || theirs == nullptr) return false;
    return m_fontFile->isEquivalent(theirs);
}

template <class Sink>
void GTTFontImp::saveFields(Sink& sink) const
{
    // Without a file the pointer written is null.
    sink << version() << static_cast<const RWCollectable*>(m_fontFile.get());
}

template <class Source>
void GTTFontImp::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    std::unique_ptr<GTTFontFile> file(static_cast<GTTFontFile*>(
        static_cast<MPersistentObject*>(tryRecursiveRestore(source, isFontFile, eRestoreUse_Owned))));
    // The file is held in a local until the stream proves good, so a failed read leaves the body
    // with the file it had.
    if (!source.good()) return;
    m_fontFile = std::move(file);
    // The new file has not been asked for its download tables yet, so prepareForDownload must ask
    // again.
    m_downloadTablesAsked = false;
}

template class MPersistentClass<GTTFontImp, GBitmapFontImp, ClassID::GTTFontImp>;
