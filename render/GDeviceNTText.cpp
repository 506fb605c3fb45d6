// Text output: glyph runs of the graphics engine's fonts as text commands,
// and the font-management queries.
#include "render/GDeviceNT.h"

#include "engine/commands/GDownloadFace.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/commands/GTextStringGraphic.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GFont.h"
#include "engine/fonts/GFontInfo.h"
#include "engine/foundation/ReportError.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GRect.h"
#include "engine/graphics/GBrush.h"
#include "engine/graphics/GClip.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRasterOperation.h"
#include "render/winnt/GFontConsumerRecord.h"
#include "render/winnt/GFontRegistryNT.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Raster operations of the opaque box (pattern copy) and of underlines and
// strike-outs (pattern or destination).
constexpr uint16_t kOpaqueRop = 240;
constexpr uint16_t kExtraRop = 252;
// The background mix of a glyph run: leave the background.
constexpr uint32_t kTextBackgroundMix = 9;

int16_t textCoordinate(LONG v) { return static_cast<int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

// The box with its corners in order.
GRect normalisedBox(const RECTL& r)
{
    return GRect(textCoordinate(std::min(r.left, r.right)), textCoordinate(std::min(r.top, r.bottom)),
        textCoordinate(std::max(r.left, r.right)), textCoordinate(std::max(r.top, r.bottom)));
}

bool isTerminator(const RECTL& r) { return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0; }

}  // namespace

BOOL GDeviceNT::textOut(SURFOBJ*, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
    BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL*, ULONG mix)
{
    if (checkCallState(eCall_Drawing) != 0 || m_drawingSuppressed != 0) return TRUE;
    (void)osMajorVersion();
    const int32_t kind = fontKind(font);
    if (kind == -1 || string == nullptr) return FALSE;
    GFontConsumerRecord* record = prepareFontRecord(font);
    if (record == nullptr || !m_fontRegistry) return FALSE;
    // TrueType fonts go as bitmap glyphs when the job asks for it.
    const int32_t forceBitmap = kind == 1 ? alternateTextTable() : 0;
    const uint32_t slot = selectFontSlot(font, string);
    std::unique_ptr<GFont> engineFont(m_fontRegistry->find(record->fontKey, slot));
    if (!engineFont) {
        GFont* made = realizeFont(font, slot, forceBitmap);
        if (made == nullptr) return FALSE;
        m_fontRegistry->add(record->fontKey, made, slot);
        engineFont.reset(m_fontRegistry->find(record->fontKey, slot));
        if (!engineFont) return FALSE;
    }
    // A run drawn alone may share the bundle of the run before; one after an
    // opaque box or before its lines may not (see textBundle).
    const bool runAlone = opaque == nullptr && (extra == nullptr || isTerminator(*extra));
    if (runAlone && m_spareText) return textOutAlone(string, engineFont, clip, foreground, mix);
    std::unique_ptr<GTextStringGraphic> run(makeTextString(string, engineFont.get()));
    if (!run) return FALSE;
    (void)engineFont.release();  // the run has it

    if (MPersistentObject* bundle = textBundle(clip, foreground, mix, runAlone)) run->setState(bundle);
    std::unique_ptr<GTextGraphic> text(new (std::nothrow) GTextGraphic);
    if (!text) {
        m_textBundle.release();
        return TRUE;
    }
    if (opaque != nullptr) {
        std::unique_ptr<GRectangleGraphic> box(
            new (std::nothrow) GRectangleGraphic(normalisedBox(*opaque), nullptr, 0));
        if (box) {
            if (GGraphicBundle* bundle =
                    newDrawBundle(clip, opaqueBrush, nullptr, nullptr, nullptr, nullptr, nullptr, 0xFFFF)) {
                if (GRasterOperation* rop = newRasterOperationForCode(kOpaqueRop)) bundle->setRasterOperation(rop);
                box->setState(bundle);
            }
            text->insert(box.release());
        }
    }
    GTextStringGraphic* const runSent = run.get();
    text->insert(run.release());
    for (const RECTL* r = extra; r != nullptr && !isTerminator(*r); ++r) {
        std::unique_ptr<GRectangleGraphic> line(new (std::nothrow) GRectangleGraphic(normalisedBox(*r), nullptr, 0));
        if (!line) continue;
        if (auto* bundle = new (std::nothrow) GGraphicBundle) {
            if (GClip* c = clipFor(clip)) bundle->setClip(c);
            if (GBrush* b = newTextBrush(foreground)) bundle->setBrush(b);
            if (GRasterOperation* rop = newRasterOperationForCode(kExtraRop)) bundle->setRasterOperation(rop);
            line->setState(bundle);
        }
        text->insert(line.release());
    }
    // A run drawn alone keeps its command, held here, for the next one.
    MHandle<GTextGraphic> kept(runAlone ? text.get() : nullptr);
    const bool sent = sendGraphic(text.release());
    return textSent(sent, runAlone, std::move(kept), runSent);
}

BOOL GDeviceNT::textOutAlone(
    STROBJ* string, std::unique_ptr<GFont>& engineFont, CLIPOBJ* clip, BRUSHOBJ* foreground, ULONG mix)
{
    // The spare command is this call's while it is out.
    MHandle<GTextGraphic> text = std::move(m_spareText);
    GTextStringGraphic* const run = std::exchange(m_spareRun, nullptr);
    if (!fillTextString(*run, string, engineFont.get())) {
        m_spareText = std::move(text);
        m_spareRun = run;
        return FALSE;
    }
    (void)engineFont.release();  // the run has it
    if (MPersistentObject* bundle = textBundle(clip, foreground, mix, true)) run->setState(bundle);
    // The serial numbers a new command would take here, in the order it
    // takes them: the command's own, then its child list's.
    text->assignSerialNumber();
    text->children().assignSerialNumber();
    const bool sent = sendGraphic(text.get());
    return textSent(sent, true, std::move(text), run);
}

BOOL GDeviceNT::textSent(bool sent, bool alone, MHandle<GTextGraphic> text, GTextStringGraphic* run)
{
    // The bundle is kept for the next run only when it is the last state
    // the job's devices filed: the run was the command's only graphic.
    if (sent && alone)
        m_textBundleSent = m_commandsProcessed;
    else
        m_textBundle.release();
    if (sent && alone) keepSpareText(std::move(text), run);
    return sent ? TRUE : kDdiError;
}

void GDeviceNT::keepSpareText(MHandle<GTextGraphic> text, GTextStringGraphic* run)
{
    // Only a command the job gave back untouched, as a new one would come: its
    // run its only child, and neither held by anything but this device and
    // the command. A command something keeps, or changed, is left to it.
    const GCountedPtrVector& children = text->children().children();
    const bool untouched = text->references() == 1 && text->state() == nullptr && text->key() == 0 &&
        text->children().key() == 0 && children.length() == 1 && children.at(0).get() == run &&
        run->references() == 1 && run->key() == 0;
    if (!untouched) return;
    run->setState(nullptr);
    run->clearRun();
    m_spareText = std::move(text);
    m_spareRun = run;
}

MPersistentObject* GDeviceNT::textBundle(CLIPOBJ* clip, BRUSHOBJ* foreground, ULONG mix, bool alone)
{
    const auto make = [&]() -> GGraphicBundle* {
        auto* bundle = new (std::nothrow) GGraphicBundle;
        if (bundle == nullptr) return nullptr;
        if (GClip* c = clipFor(clip)) bundle->setClip(c);
        if (GBrush* b = newTextBrush(foreground)) bundle->setBrush(b);
        if (GRasterOperation* rop = newRasterOperation(kTextBackgroundMix << 8 | (mix & 0xFF)))
            bundle->setRasterOperation(rop);
        return bundle;
    };
    // Shared only by a run that is its command's only graphic, where the
    // bundle is made of the clip's bounds and a solid colour's paint alone: a
    // collected clip path, a complex clip, a pattern and the colour override
    // make theirs anew.
    const bool plainClip = clip == nullptr || clip->iDComplexity == DC_TRIVIAL || clip->iDComplexity == DC_RECT;
    if (!alone || currentClip() != nullptr || !plainClip || m_overrideOn != 0 || foreground == nullptr ||
        foreground->iSolidColor == 0xFFFFFFFF) {
        m_textBundle.release();
        return make();
    }
    TextBundleKey key;
    // The paint of the colour, kept by the device: the same paint for the
    // same colour.
    key.paint = paintOf(foreground, true);
    if (key.paint == nullptr) {
        m_textBundle.release();
        return make();
    }
    if (clip != nullptr && clip->iDComplexity == DC_RECT) {
        key.clipComplexity = DC_RECT;
        key.left = clip->rclBounds.left;
        key.top = clip->rclBounds.top;
        key.right = clip->rclBounds.right;
        key.bottom = clip->rclBounds.bottom;
    }
    key.mix = mix & 0xFF;
    if (!m_textBundle || !(key == m_textBundleKey) || m_commandsProcessed != m_textBundleSent) {
        GGraphicBundle* made = make();
        if (made == nullptr) {
            m_textBundle.release();
            return nullptr;
        }
        m_textBundle = MHandle<MPersistentObject>(made);
        m_textBundleKey = key;
    }
    return m_textBundle.get();
}

GTextStringGraphic* GDeviceNT::makeTextString(STROBJ* string, GFont* font)
{
    TextRun made;
    if (!textRun(string, font, made)) return nullptr;
    return new (std::nothrow)
        GTextStringGraphic(font, made.codes, 0, made.encoding, made.positions, made.count, nullptr);
}

bool GDeviceNT::fillTextString(GTextStringGraphic& run, STROBJ* string, GFont* font)
{
    TextRun made;
    if (!textRun(string, font, made)) return false;
    run.assignRun(font, made.codes, made.encoding, made.positions, made.count);
    return true;
}

bool GDeviceNT::textRun(STROBJ* string, GFont* font, TextRun& made)
{
    const ULONG count = string->cGlyphs;
    if (count == 0 || count > 0xFFFF || font == nullptr) return false;
    std::vector<GLYPHPOS> enumerated;
    const GLYPHPOS* glyphs = string->pgp;
    if (glyphs == nullptr) {
        enumerated.reserve(count);
        STROBJ_vEnumStart(string);
        BOOL more = TRUE;
        while (more && enumerated.size() < count) {
            ULONG batch = 0;
            GLYPHPOS* positions = nullptr;
            more = STROBJ_bEnum(string, &batch, &positions);
            if ((more != TRUE && more != FALSE) || positions == nullptr) return false;
            for (ULONG i = 0; i < batch && enumerated.size() < count; ++i)
                enumerated.push_back(positions[i]);
        }
        if (enumerated.size() < count) return false;
        glyphs = enumerated.data();
    }
    const FLONG accel = string->flAccel;
    const bool byHandle = (accel & SO_GLYPHINDEX_TEXTOUT) != 0 || font->fontKind() < 2 || (font->flags() & 4) != 0;
    const bool symbol = font->characterSet() == 3;
    // The run borrows its codes, as it borrows the string's own: codes made
    // from the glyphs go to the device's buffer, which serves every run
    // (a command kept past the call owns its data first).
    uint16_t* codes = nullptr;
    const bool fromHandles = byHandle || (symbol && osMajorVersion() < 5);
    if (fromHandles || symbol) {
        if (!fromHandles && string->pwszOrg == nullptr) return false;
        if (m_textCodes.size() < count) {
            try {
                m_textCodes.resize(count);
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        codes = m_textCodes.data();
        if (fromHandles)
            for (ULONG i = 0; i < count; ++i)
                codes[i] = static_cast<uint16_t>(glyphs[i].hg);
        else
            for (ULONG i = 0; i < count; ++i)
                codes[i] = static_cast<uint16_t>(string->pwszOrg[i] & 0xFFF);
    } else {
        if (string->pwszOrg == nullptr) return false;
        codes = reinterpret_cast<uint16_t*>(string->pwszOrg);
    }
    // The string keeps the steps between the positions, not the positions:
    // the device's buffer serves every run.
    if (m_textPositions.size() < count) {
        try {
            m_textPositions.resize(count);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    GPoint* const points = m_textPositions.data();
    if (string->ulCharInc != 0) {
        const LONG step =
            (accel & SO_REVERSED) != 0 ? -static_cast<LONG>(string->ulCharInc) : static_cast<LONG>(string->ulCharInc);
        const bool horizontal = (accel & SO_HORIZONTAL) != 0;
        for (ULONG i = 0; i < count; ++i) {
            const int64_t along = int64_t(step) * i;
            points[i] = horizontal
                ? GPoint(textCoordinate(
                             static_cast<LONG>(std::clamp<int64_t>(glyphs[0].ptl.x + along, INT32_MIN, INT32_MAX))),
                      textCoordinate(glyphs[0].ptl.y))
                : GPoint(textCoordinate(glyphs[0].ptl.x),
                      textCoordinate(
                          static_cast<LONG>(std::clamp<int64_t>(glyphs[0].ptl.y + along, INT32_MIN, INT32_MAX))));
        }
    } else if ((accel & SO_HORIZONTAL) != 0) {
        // Along one baseline: the first glyph's y for all.
        const int16_t y = textCoordinate(glyphs[0].ptl.y);
        for (ULONG i = 0; i < count; ++i)
            points[i] = GPoint(textCoordinate(glyphs[i].ptl.x), y);
    } else {
        for (ULONG i = 0; i < count; ++i) {
            LONG x = glyphs[i].ptl.x, y = glyphs[i].ptl.y;
            if ((accel & SO_VERTICAL) != 0) x = glyphs[0].ptl.x;
            points[i] = GPoint(textCoordinate(x), textCoordinate(y));
        }
    }
    const bool handleReason = byHandle;
    const int32_t encoding = handleReason && font->flags() != 2 ? 1 : (symbol ? 3 : 16);
    made.codes = codes;
    made.encoding = encoding;
    made.positions = points;
    made.count = static_cast<uint16_t>(count);
    return true;
}

GFont* GDeviceNT::findManagedFont(FONTOBJ* font, int32_t& raster, const GDeviceFontDescription*& entry)
{
    entry = nullptr;
    raster = 0;
    const int32_t kind = fontKind(font);
    if (kind == -1) return nullptr;
    if (kind == 0) raster = 1;
    GFontConsumerRecord* record = prepareFontRecord(font);
    if (record == nullptr || !m_fontRegistry) return nullptr;
    std::unique_ptr<GFont> engineFont(m_fontRegistry->find(record->fontKey, kGeneralSlot));
    if (!engineFont) {
        GFont* made = realizeFontForManagement(font, kGeneralSlot, 0);
        if (made == nullptr) return nullptr;
        m_fontRegistry->add(record->fontKey, made, kGeneralSlot);
        if (made->userValue16() == 0) {
            (void)made->setUserValue16(static_cast<int16_t>(m_fontRegistry->generation()));
            m_fontRegistry->nextGeneration();
        }
        (void)made->setUserValue32(0);
        engineFont.reset(m_fontRegistry->find(record->fontKey, kGeneralSlot));
        if (!engineFont) return nullptr;
    }
    if (const GFontInfo* info = engineFont->info()) {
        GFontInfo description = *info;
        uint32_t result = 0;
        (void)queryDeviceFont(description, 1, font, result, &entry);
    }
    return engineFont.release();
}

ULONG GDeviceNT::getFaceName(FONTOBJ* font, ULONG outputSize, PVOID output)
{
    int32_t raster = 0;
    const GDeviceFontDescription* entry = nullptr;
    const std::unique_ptr<GFont> engineFont(findManagedFont(font, raster, entry));
    if (!engineFont) return 1;
    char name[160] {};
    if (entry != nullptr)
        std::snprintf(name, sizeof name, "%s", entry->faceName().data());
    else
        std::snprintf(name, sizeof name, "F%03d000", engineFont->userValue16());
    const size_t length = std::strlen(name) + 1;
    if (output == nullptr || length > outputSize) return 0;
    std::memcpy(output, name, length);
    return 1;
}

ULONG GDeviceNT::downloadFace(FONTOBJ* font, ULONG, PVOID)
{
    int32_t raster = 0;
    const GDeviceFontDescription* entry = nullptr;
    std::unique_ptr<GFont> engineFont(findManagedFont(font, raster, entry));
    if (!engineFont || entry != nullptr || engineFont->userValue32() != 0) return 1;
    // The mark lives on the registry's font, which the handle shares.
    (void)engineFont->setUserValue32(1);
    const int32_t encoding = engineFont->characterSet();
    const auto number = static_cast<uint16_t>(engineFont->userValue16());
    auto* command = new (std::nothrow) GDownloadFace(engineFont.release(), encoding);
    if (command == nullptr) return 1;
    (void)command->setFontNumber(number);
    uint16_t status = 0;
    try {
        status = sendDrawingCommand(command);
    } catch (const std::bad_alloc&) {
        status = kErrorOutOfMemory;
    }
    if (status != 0) commandFailed(status);
    return 1;
}
