/*
 * Turns job settings into the commands that a driver sends to its device: document, page, path,
 * clip and pass-through. readJobSettings derives the flags that the other methods test, so it must
 * run after the settings change and before a document starts. Document and page starts can wait as
 * pending flags; sendDrawingCommand sends a waiting page start ahead of the first drawing.
 * Commands go through processCommand, which hands them to the device model, looks for errors in
 * the answer and aborts the job on one. Drawing state and reusable attributes live in members
 * shared by the clip, save and restore calls.
 */
#include "engine/driver/GJobContext.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GEnumAttribute.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GClipToPath.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/commands/GPathGraphic.h"
#include "engine/device/CommandChildren.h"
#include "engine/device/GCustomMediaSize.h"
#include "engine/device/GMedia.h"
#include "engine/device/GMediaPool.h"
#include "engine/device/GMediaSelectHook.h"
#include "engine/device/GPeripheral.h"
#include "engine/device/MediaFromCustomSize.h"
#include "engine/driver/GDriverServer.h"
#include "engine/fonts/GFontContextHooks.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GCapabilities.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GContextHelper.h"
#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentComposite.h"
#include "engine/foundation/osfactry.h"
#include "engine/graphics/GCap.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GJoint.h"
#include "engine/graphics/GMiterJoint.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/GPdlGenerator.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/JobFolder.h"
#include "platform/files/PrintableName.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

namespace {

// The context's temporary directory as a host path: the active platform
// services' answer, else the host's.
std::filesystem::path temporaryDirectory(GJobContext* context)
{
    GOSFactory* factory = GOSFactory::instance();
    if (factory == nullptr) return kv::platform::HostConfig::tempDirectory();
    RWWString directory;
    factory->tempDirectory(directory, context);
    return kv::platform::utf16ToUtf8(directory.str());
}

constexpr uint32_t kPageMarkReset = 0x8000;
constexpr int16_t kFirstCustomCode = 0x4000;
// Custom paper codes run from 16384 to 17383, which is 1000 codes. They begin directly after the
// last device form, 16383, so a code cannot belong to both ranges.
constexpr int16_t kLastCustomCode = 17383;
constexpr int16_t kLastDeviceForm = 0x3FFF;
constexpr int16_t kNoWatermark = 2;

bool isCustomCode(int16_t code) { return code >= kFirstCustomCode && code <= kLastCustomCode; }

// A missing setting matches nothing, not even a wanted value of 0; selectedNamedEntry relies on
// this for the watermark kind.
bool numberIs(const MPersistentObject* tree, int32_t key, int16_t wanted)
{
    const std::optional<int16_t> number = SettingNumberIn(tree, key);
    return number && *number == wanted;
}

// Puts a deep copy of `entry` into `group` in place of the entry with its
// key, or adds it.
void putCopyIn(MPersistentObject* group, const MPersistentObject* entry)
{
    // Null on either side means nothing to do, as when the job settings hold no copies entry for
    // distributeCopies.
    if (group == nullptr || entry == nullptr) return;
    if (group->replaceByKey(entry->key(), entry) == 0) group->insert(entry->deepCopy());
}

// A key missing from the source leaves the target unchanged. The target itself must not be null.
void insertCopyOf(MPersistentObject* target, const MPersistentObject* source, int32_t key)
{
    if (const MPersistentObject* entry = SettingEntry(source, key)) target->insert(entry->deepCopy());
}

// A state holding deep copies of the group's entries, under the group's key.
GState* stateFrom(const MPersistentObject& group)
{
    MPersistentObject* copy = group.deepCopy();
    // A group that is already a state is returned as copied. Otherwise its entries are copied once
    // more into a new state, because the first copy still owns its own entries and is deleted with
    // them.
    if (auto* state = dynamic_cast<GState*>(copy)) return state;
    auto* state = new GState(group.key());
    if (copy != nullptr) {
        std::unique_ptr<MIterator> children(copy->newIterator());
        while (children && ++*children)
            state->insert(children->key()->deepCopy());
        delete copy;
    }
    return state;
}

GPoint swapped(const GPoint& point) { return GPoint(point.y(), point.x()); }

// The contexts tell fonts their handle (the one the driver server knows)
// and database.
uint32_t fontContextHandle(GJobContext* context)
{
    const auto handle = GDriverServerHooks::current().contextHandle;
    return handle != nullptr ? handle(context) : 0;
}

GFontDatabase* fontContextDatabase(GJobContext* context) { return context->fontDatabase(); }

// The generators turn a page's medium through the job context.
void selectContextMedia(GJobContext* context, GMedia& media, int32_t rotation)
{
    context->selectMedia(media, rotation);
}

// The generators read the printer's value 339 through the job's driver part.
int32_t contextValue339(GJobContext* context) { return context->cachedValue339(); }

}  // namespace

GJobContext::GJobContext()
{
    // The installed functions receive the context as an argument, so another context that stores
    // them again does not change how this one is served.
    GFontContextHooks& hooks = GFontContextHooks::current();
    hooks.contextHandle = fontContextHandle;
    hooks.fontDatabase = fontContextDatabase;
    GMediaSelectHook::current().selectMedia = selectContextMedia;
    GMediaSelectHook::current().configValue339 = contextValue339;
    // Without a factory the helper stays null, which is why dropJobResources tests it before use.
    if (GOSFactory* factory = GOSFactory::instance())
        m_contextHelper.reset(factory->createContextHelper(static_cast<GDriver*>(this)));
    m_fontDatabase = std::make_unique<GFontDatabase>(this);
}

GJobContext::~GJobContext()
{
    // The font database was made last and with a pointer to this context, so it goes first, while
    // the helper and the drawing state still exist.
    m_fontDatabase.reset();
    dropSpoolFolder();
    m_heldDocumentState.reset();
    m_currentPath.reset();
    m_enclosingPaths.clear();
    m_savedStates.clear();
    m_currentClip.reset();
    m_contextHelper.reset();
}

// Returns the context to the state before a job. The device is reset only if it was in use, then
// the settings are read again, and a new font database replaces the old one, or the missing one
// after dropJobResources.
void GJobContext::invalidate(const GServerKey* key)
{
    GDriver::invalidate(key);
    m_uniformPages = 0;
    m_aborted = 0;
    if (deviceModelInUse() != 0) {
        if (GPeripheral* device = model()) device->reset();
        setDeviceModelInUse(0);
    }
    readJobSettings();
    m_documentStartPending = 0;
    m_inDocument = 0;
    m_documentName = RWWString();
    m_outputName = RWWString();
    m_fontDatabase = std::make_unique<GFontDatabase>(this);
    // These come after readJobSettings on purpose of order: they clear the page scaling and colour
    // kind it has just derived, which then stay 0 until the settings are read again.
    m_pageScaling = 0;
    m_colorKind = 0;
    m_scaledPage = 0;
    m_heldDocumentState.reset();
}

void GJobContext::dropJobResources()
{
    m_documentStartPending = 0;
    m_jobValue = 0;
    m_deviceValue = 0;
    for (GCountedPtr& handle : m_handles)
        handle = nullptr;
    // The remembered cap and join are the ones held in m_handles, so they must be forgotten
    // together with the handles released above.
    m_lastCapSent = nullptr;
    m_lastJoinSent = nullptr;
    if (m_contextHelper) m_contextHelper->dropJobData();
    // The database stays null after this call, until invalidate makes a new one; clearFontDatabase
    // allows for that.
    m_fontDatabase.reset();
    m_heldDocumentState.reset();
    dropSpoolFolder();
}

// Derives the job's flags from the settings, the generator, the capabilities and the application
// flags. The order matters: the generator's kind decides the PostScript options, and the render
// mode must be final before page scaling and the text flags are worked out from it.
void GJobContext::readJobSettings()
{
    m_jobState = 0;
    m_jobValue = 0;
    m_deviceValue = 0;
    m_documentStartPending = 0;
    m_inDocument = 0;
    m_current = m_default;

    const MPersistentObject* jobSettings = settingsEntry(eAttr_JobSettings);
    m_alternateTextTable = numberIs(jobSettings, eAttr_AlternateTextTable, 1) ? 1 : 0;
    m_monochromeSwitch = numberIs(jobSettings, eAttr_RenderOption585, 1) ? 1 : 0;

    const GPdlGenerator* pdl = generator();
    const bool pclXl = pdl != nullptr && pdl->isA() == ClassID::GOcelune;
    m_generatorClassID = pdl != nullptr ? pdl->isA() : ClassID::GPdlGenerator;
    m_isPostScript = pdl != nullptr && pdl->isA() == ClassID::GPostScript ? 1 : 0;

    m_pageMark = kPageMarkReset;
    // Both tests are needed, because capabilityBit also answers false when the entry is missing.
    // The flag is 1 only for an entry that exists and has bit 0 clear.
    m_textTableCapable =
        capabilityEntry(eAttr_TextTableCapabilities) != nullptr && !capabilityBit(eAttr_TextTableCapabilities, 0) ? 1
                                                                                                                  : 0;

    m_postScriptOptionA = -1;
    m_postScriptOptionB = 0;
    if (m_isPostScript != 0) {
        if (const std::optional<int16_t> a = SettingNumberIn(jobSettings, eAttr_PostScriptOption570)) {
            // Values 0 to 2 are kept and others become 2, so 7 gives 2; without the setting the
            // member stays -1. A setting that is present also replaces the alternate text table
            // flag read above, which is then 1 only for the value 1.
            m_postScriptOptionA = *a >= 0 && *a <= 2 ? *a : 2;
            m_alternateTextTable = *a == 1 ? 1 : 0;
        }
        // Unlike the first option, a value outside 0 to 2 is ignored here and leaves 0.
        if (const std::optional<int16_t> b = SettingNumberIn(jobSettings, eAttr_PostScriptOption571);
            b && *b >= 0 && *b <= 2)
            m_postScriptOptionB = *b;
    }

    const uint32_t flags = applicationFlags();
    const std::optional<int16_t> mode = SettingNumberIn(jobSettings, eAttr_RenderMode);
    // A setting from 1 to 3 wins. Otherwise the application flags decide, with mode 3 tested
    // before mode 2, and mode 1 is what remains.
    if (mode && *mode >= 1 && *mode <= 3) {
        m_renderMode = *mode;
    } else {
        m_renderMode = (flags & ApplicationFlag::kRenderMode3) != 0 ? 3
            : (flags & ApplicationFlag::kRenderMode2) != 0          ? 2
                                                                    : 1;
    }
    if (m_renderMode != 3) {
        // Either flag forces mode 3 when its own capability bit is clear, even over a mode chosen
        // in the settings.
        if (((flags & ApplicationFlag::kForceMode3First) != 0 && !capabilityBit(eAttr_CapabilityFlags, 1)) ||
            ((flags & ApplicationFlag::kForceMode3Second) != 0 && !capabilityBit(eAttr_CapabilityFlags, 2)))
            m_renderMode = 3;
    }

    if (capabilityEntry(eAttr_LayoutCapabilities) != nullptr) {
        // The bit to test depends on the render mode: bit 1 for mode 1 and bit 4 for modes 2 and
        // 3. A set bit turns page scaling off; a clear one leaves it to the device's isReady
        // answer, which is 1 for GFitToSizeFilter. Without a capability entry m_pageScaling keeps
        // its earlier value.
        if (capabilityBit(eAttr_LayoutCapabilities, m_renderMode == 1 ? 1 : 4)) {
            m_pageScaling = 0;
        } else {
            GPeripheral* device = model();
            m_pageScaling = device != nullptr ? device->isReady() : 0;
        }
    }

    const std::optional<int16_t> color = SettingNumberIn(jobSettings, eAttr_ColorMode);
    // Colour mode 0 gives kind 1 and mode 3 gives kind 2; a missing setting or another mode gives
    // 0.
    m_colorKind = !color ? 0 : *color == 0 ? 1 : *color == 3 ? 2 : 0;

    m_textFlag = 0;
    // Set provisionally, because the condition below reads it: black text makes up for the
    // kTextNotBlack flag. If the condition fails, the value is taken back. usesRenderMode(0) is 0
    // only in render mode 1, so the text flag needs that mode.
    m_textAsBlack = capabilityBit(eAttr_ClipCapabilities, 1) ? 1 : 0;
    if (capabilityBit(eAttr_VectorCapabilities, 9) && usesRenderMode(0) == 0 &&
        ((flags & ApplicationFlag::kTextNotBlack) == 0 || m_textAsBlack != 0)) {
        m_textFlag = 1;
    } else {
        m_textAsBlack = 0;
    }
    if (pclXl && (flags & ApplicationFlag::kNoTextFlagsForPclXl) != 0) {
        m_textFlag = 0;
        m_textAsBlack = 0;
    }

    m_postScriptLayout = 0;
    if (m_isPostScript != 0 && (flags & ApplicationFlag::kPostScriptLayout) != 0) {
        // Either a booklet or a nonzero number of pages per sheet turns the layout flag on.
        // newDocumentState reads the flag and then switches the booklet entry off.
        const std::optional<int16_t> booklet = SettingNumberIn(settings(), eAttr_Booklet);
        if (booklet && *booklet != 0) {
            m_postScriptLayout = 1;
        } else if (const std::optional<int16_t> perSheet =
                       SettingNumberIn(SettingEntry(settings(), eAttr_NupSettings), eAttr_PagesPerSheet);
                   perSheet && *perSheet != 0) {
            m_postScriptLayout = 1;
        }
    }

    // The held document state was built from the earlier settings and would give newPageStart
    // scale factors for them.
    m_heldDocumentState.reset();
    forgetDrawingState();
}

void GJobContext::takeJobSettings(GAttributeComposite* tree)
{
    // The new tree must be in place first, since readJobSettings looks its entries up in the
    // context's own tree.
    setSettings(tree);
    readJobSettings();
    (void)reconcileSettings(nullptr);
}

uint16_t GJobContext::passThrough(
    const void* bytes, uint16_t length, RWClassID classID, int withState, int announce, int direct)
{
    auto* command = new GPassThroughCommand(static_cast<const uint8_t*>(bytes), length, classID, 0);
    if (withState != 0) {
        auto* bundle = new GGraphicBundle;
        bundle->insert(new GValueAttribute(1, eAttr_EpsPrinting));
        command->setState(bundle);
    }
    // The serial number must be registered before the command is sent, because processCommand
    // passes the same number to releaseOwner.
    if (announce != 0) m_sinkHolder.setOwner(command->serialNumber());
    // On PostScript, bytes with direct equal to 0 go straight to the device, without the status
    // check and without sending a waiting page start. In the other cases sendDrawingCommand does
    // both first.
    if (m_isPostScript != 0 && direct == 0) return processCommand(command);
    return sendDrawingCommand(command);
}

int32_t GJobContext::hookQuery(int32_t, int32_t) { return 0; }

void GJobContext::hookNotify(int32_t) { }

int32_t GJobContext::hookQueryExtended(int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }

// Builds the state for a document start as deep copies, so later changes to it do not reach the
// settings tree. Returns null only when the document settings are missing. Paper codes for the
// page, the fit target and the booklet are replaced by complete media.
GState* GJobContext::newDocumentState()
{
    MPersistentObject* jobSettings = settingsEntry(eAttr_JobSettings);
    MPersistentObject* group362 = settingsEntry(eAttr_DocumentSettings);
    if (group362 == nullptr) return nullptr;
    // Must run before the group is copied, since it writes the copy counts into the document
    // settings that stateFrom then picks up.
    distributeCopies(jobSettings, group362, settingsEntry(eAttr_PageSettings), settingsEntry(eAttr_PrinterOptions));

    GState* state = stateFrom(*group362);
    insertCopyOf(state, settings(), eAttr_EdgeToEdge);
    addPageMedia(state, jobSettings);

    if (numberIs(state, eAttr_FitToSize, 1)) {
        // The paper code is taken out and replaced by a medium under the target key, where
        // GFitToSizeFilter::startDocument looks for it. If the code gives no medium, the option is
        // set to 0, so that the filter disables itself instead of looking for a missing target.
        std::unique_ptr<MPersistentObject> code(state->removeByKey(eAttr_FitToSizePaperSize));
        const std::optional<int16_t> number = ChosenAttributeNumber(code.get());
        GMedia* media = number ? mediaForCode(*number) : nullptr;
        if (media != nullptr) {
            media->setKey(eAttr_FitToSizeTargetMedia);
            state->insert(media);
        } else {
            SetAttributeNumber(state, eAttr_FitToSize, 0);
        }
    }

    if (numberIs(state, eAttr_Booklet, 1) || numberIs(state, eAttr_Booklet, 2)) {
        std::unique_ptr<MPersistentObject> code(state->removeByKey(eAttr_BookletPaperSize));
        const std::optional<int16_t> number = ChosenAttributeNumber(code.get());
        std::unique_ptr<GMedia> media(number ? mediaForCode(*number) : nullptr);
        // The medium is dropped and the booklet switched off when the layout flag is set, even if
        // the paper code was found. Until release the unique_ptr owns the medium, so this path
        // frees it.
        if (media != nullptr && m_postScriptLayout == 0) {
            media->setKey(eAttr_BookletMedia);
            state->insert(media.release());
        } else {
            SetAttributeNumber(state, eAttr_Booklet, 0);
        }
    }

    for (const int32_t key : {eAttr_AlternateTextTable, eAttr_ColorMode, eAttr_RasterEncoding})
        insertCopyOf(state, jobSettings, key);
    // The smart colour entries are copied as a group, and only when the main entry is present in
    // the job settings.
    if (SettingEntry(jobSettings, eAttr_ColorSmart) != nullptr) {
        for (const int32_t key :
            {eAttr_ColorSmartMode, eAttr_ColorSmart, eAttr_ColorSmartSettings, eAttr_ColorSmartExtraSettings})
            insertCopyOf(state, jobSettings, key);
    }
    for (const int32_t key : {eAttr_DitherMode, eAttr_DitherKind})
        insertCopyOf(state, jobSettings, key);
    if (m_isPostScript != 0) {
        for (const int32_t key : {eAttr_DefaultScreen, eAttr_ScreenAngle, eAttr_ScreenFrequency,
                 eAttr_PostScriptOption570, eAttr_PostScriptOption571, eAttr_SetupLine1, eAttr_SetupLine2})
            insertCopyOf(state, jobSettings, key);
    }

    state->insert(watermarkEntry());
    state->insert(new GValueAttribute(static_cast<int16_t>(m_jobValue), eAttr_PassThroughMode));
    return state;
}

GDocumentStart* GJobContext::newDocumentStart(const RWWString& documentName, const RWWString& outputName)
{
    m_factorsPage = 0;
    // Zeroed before the state is built: addPageMedia then adds no page transform and does not take
    // the alternate media type, which belongs to later pages.
    m_pageNumber = 0;
    GState* state = newDocumentState();
    // A null return is passed on by sendPendingDocumentStart to processCommand, which turns it
    // into a failed job with kJobSetupMissing.
    if (state == nullptr) return nullptr;
    auto* start = new GDocumentStart(documentName, outputName, this, state, 0);
    start->setHostContext(HostContextOf(this));
    return start;
}

GDocumentEnd* GJobContext::newDocumentEnd() { return new GDocumentEnd(0); }

GPageStart* GJobContext::newPageStart()
{
    // Counted before the state is built, so the first page is number 1 in the paper source and
    // media type choices below and in addPageMedia.
    ++m_pageNumber;
    MPersistentObject* jobSettings = settingsEntry(eAttr_JobSettings);
    const MPersistentObject* group362 = settingsEntry(eAttr_DocumentSettings);
    const MPersistentObject* group363 = settingsEntry(eAttr_PageSettings);

    GState* state = group363 != nullptr ? stateFrom(*group363) : new GState(eAttr_PageState);
    // The paper size copied here is consumed by addPageMedia further down, which puts the medium
    // in its place; it needs this entry first.
    for (const int32_t key : {eAttr_Orientation, eAttr_PaperSize, eAttr_Resolution})
        insertCopyOf(state, group362, key);

    const MPersistentObject* laterSource = SettingEntry(jobSettings, eAttr_AlternatePaperSource);
    // From page 2 on, a job with separate alternate pages draws from the alternate source, copied
    // under the ordinary source key. Page 1, a job with m_uniformPages set or a missing alternate
    // source uses the ordinary source.
    if (m_pageNumber > 1 && numberIs(jobSettings, eAttr_SeparateAlternatePages, 1) && m_uniformPages == 0 &&
        laterSource != nullptr) {
        MPersistentObject* source = laterSource->deepCopy();
        source->setKey(eAttr_PaperSource);
        state->insert(source);
    } else {
        insertCopyOf(state, jobSettings, eAttr_PaperSource);
    }

    addPageMedia(state, jobSettings);

    m_scaledPage = 0;
    if (m_pageScaling != 0) {
        // Built once and kept for the following pages, until the settings are read again or the
        // job's resources are dropped.
        if (!m_heldDocumentState) m_heldDocumentState.reset(newDocumentState());
        if (GPeripheral* device = model()) {
            int32_t ignored = 0;
            m_scaleFactors =
                device->scaleFactors(m_heldDocumentState.get(), state, static_cast<int32_t>(m_pageNumber), &ignored);
        }
        // Records the page these factors belong to; flushPageStart compares it with the current
        // page number.
        m_factorsPage = m_pageNumber;
        const float x = m_scaleFactors.x();
        const float y = m_scaleFactors.y();
        // Factors of (1, 1) and (0, 0) both count as no scaling, while (0.5, 0.5) or (1, 0.5)
        // marks the page as scaled. GFitToSizeFilter::scaleFactors can answer with either of the
        // first two.
        const bool unscaled = x == 1.0f && y == 1.0f;
        const bool zero = x == 0.0f && y == 0.0f;  // either sign of zero
        m_scaledPage = unscaled || zero ? 0 : 1;
    }
    return new GPageStart(state, 0);
}

GPageEnd* GJobContext::newPageEnd()
{
    auto* state = new GState(eAttr_PageState);
    insertCopyOf(state, settingsEntry(eAttr_PageSettings), eAttr_PageCopies);
    // Forgets the factors' page, so flushPageStart sees the next page as not yet computed.
    if (m_pageScaling != 0) m_factorsPage = 0;
    m_pageMark = kPageMarkReset;
    return new GPageEnd(state, 0);
}

GMedia* GJobContext::mediaForCode(int16_t code)
{
    GMedia* media = resolveMedia(code, 0, 0, 0, true);
    // The orientation and resolution come from the settings, which is why zeros are passed. Custom
    // sizes do not get the edge-to-edge margins. The caller owns the medium and gives it the key
    // it needs.
    if (media != nullptr && !isCustomCode(code) && edgeToEdgeWanted()) applyEdgeToEdge(&media);
    return media;
}

// Like mediaForCode, but with the caller's resolution and orientation in place of those in the
// settings; selectMedia uses it to look up a form at another angle.
GMedia* GJobContext::createMedia(int16_t code, uint16_t xResolution, uint16_t yResolution, int32_t orientation)
{
    GMedia* media = resolveMedia(code, xResolution, yResolution, orientation, false);
    if (media != nullptr && !isCustomCode(code) && edgeToEdgeWanted()) applyEdgeToEdge(&media);
    return media;
}

// Margins in dots from 1/10000 inch; the products are signed and the
// divisions truncate. A quarter turn exchanges the two values.
void GJobContext::applyEdgeToEdge(GMedia** media)
{
    if (media == nullptr || *media == nullptr) return;
    const GMedia& old = **media;
    const GConfiguration* config = configuration();
    const int32_t across = SettingNumberIn(config, eAttr_EdgeToEdgeMarginAcross).value_or(0);
    const int32_t down = SettingNumberIn(config, eAttr_EdgeToEdgeMarginDown).value_or(0);
    const int32_t rotation = NormalizeAngle(old.rotation());
    const bool quarterTurn = rotation == 90 || rotation == 270;
    // With a margin of 1250 and 600 dots per inch, 1250 * 600 / 10000 gives 75 dots. A paper 5100
    // dots across then has 5100 - 150 = 4950 printable dots, starting at 75.
    const int32_t horizontal = (quarterTurn ? down : across) * static_cast<int32_t>(old.xResolution()) / 10000;
    const int32_t vertical = (quarterTurn ? across : down) * static_cast<int32_t>(old.yResolution()) / 10000;
    const GPoint paper = old.paperSize();
    const GPoint printable(
        static_cast<int16_t>(paper.x() - 2 * horizontal), static_cast<int16_t>(paper.y() - 2 * vertical));
    const GPoint origin(static_cast<int16_t>(horizontal), static_cast<int16_t>(vertical));
    auto* edged = new GMedia(old.name().data(), paper, printable, origin, old.rotation(), old.mediaCode(),
        old.xResolution(), old.yResolution(), eAttr_Media, old.tag(), old.secondName().data(), old.thirdName().data());
    // The old medium may go only now, because `old` refers to it and the new one was built from
    // its values. The caller's pointer is then moved to the replacement.
    delete *media;
    *media = edged;
}

uint16_t GJobContext::sendPendingPageStart()
{
    if (m_pageStartPending == 0) return 0;
    const uint16_t status = processCommand(newPageStart());
    // Cleared whatever the status was, so a page start that fails is not sent a second time.
    m_pageStartPending = 0;
    m_inPage = 1;
    return status;
}

uint16_t GJobContext::sendDrawingCommand(GCommand* command)
{
    // Nothing is sent while the device reports a status. A waiting page start goes next, and the
    // command itself follows only if that succeeded.
    uint16_t status = deviceStatus();
    if (status == 0) status = sendPendingPageStart();
    if (status == 0) return processCommand(command);
    // A command that is not sent is released as a sent one would be.
    const MHandle<GCommand> unsent(command);
    return status;
}

// Sends one command to the device and reduces the answer to a status, 0 for success. The handle
// takes the command over at once, so it is released on the early returns too. A missing command or
// device fails the job.
uint16_t GJobContext::processCommand(GCommand* command)
{
    if (command == nullptr) {
        m_jobState = kJobFailed;
        return kJobSetupMissing;
    }
    const MHandle<GCommand> held(command);
    // A nonzero answer means the command is refused, and it returns before the device sees it.
    if (const uint16_t refused = m_sinkHolder.releaseOwner(command->serialNumber())) return refused;
    GPeripheral* device = model();
    if (device == nullptr) {
        m_jobState = kJobFailed;
        return kJobSetupMissing;
    }
    const RWClassID id = command->isA();
    // A job start removes the spool folders that crashed jobs left behind.
    if (id == ClassID::GDocumentStart) {
        (void)kv::platform::sweepStaleJobFolders(temporaryDirectory(this));
        m_spoolProblem.clear();
    }
    // The usual answer is the command itself, which `held` keeps.
    GCommand* answer = device->process(command);
    const MHandle<GCommand> result(answer != command ? answer : nullptr);
    // The folder is dropped after the device has handled the end or abort, so it is still there
    // during that call.
    if (id == ClassID::GDocumentEnd || id == ClassID::GJobAbort) dropSpoolFolder();
    if (answer == nullptr) return 0;
    // The usual answer holds no error: a search that allocates nothing tells
    // it before the errors are gathered.
    static constexpr RWClassID kErrors[] = {ClassID::GErrorCommand};
    if (answer->isA() != ClassID::GErrorCommand && foundClassIDs(answer, kErrors) == 0) return 0;
    const std::unique_ptr<MPersistentComposite> errors(answer->selectByClassID(ClassID::GErrorCommand));
    if (!errors || errors->entries() == 0) return 0;

    uint16_t status = 0;
    const GCountedPtrVector& found = errors->children();
    // Stops at the first nonzero error code. An error with code 0 is passed over here but still
    // leads to the abort below.
    for (uint32_t i = 0; i < found.length() && status == 0; ++i) {
        if (const auto* error = dynamic_cast<const GErrorCommand*>(found.at(i).get())) status = error->errorCode();
    }
    // The abort goes to the device directly and not through this method, so errors in its answer
    // do not start another abort.
    const MHandle<GCommand> abort(new GJobAbort(0));
    const MHandle<GCommand> aborted(device->process(abort.get()));
    dropSpoolFolder();
    m_jobState = kJobFailed;
    // An abort always reaches the caller as a failure, even when every
    // device answered code 0.
    return status != 0 ? status : static_cast<uint16_t>(kJobFailed);
}

// Makes the folder on first use and tries again on later calls while there is none. An empty
// string means it could not be made. The reference is to a member that dropSpoolFolder clears, so
// a caller that needs the path longer must copy it.
const std::string& GJobContext::spoolFolder()
{
    if (!m_spoolFolder) {
        const std::filesystem::path parent = temporaryDirectory(this);
        if (kv::platform::createPrivateDirectory(parent)) m_spoolFolder = kv::platform::JobFolder::create(parent);
        m_spoolFolderPath = m_spoolFolder ? m_spoolFolder->path().string() : std::string();
    }
    return m_spoolFolderPath;
}

void GJobContext::noteSpoolFailure(bool unreadable)
{
    // The first problem is kept, since later ones may only follow from it; a new document start
    // clears the text. An empty folder path means that the folder itself was never made, which is
    // told apart from a page that cannot be read back and from a failed write.
    if (!m_spoolProblem.empty()) return;
    if (m_spoolFolderPath.empty()) {
        const std::filesystem::path parent = temporaryDirectory(this);
        const std::string why = kv::platform::folderProblem(parent);
        m_spoolProblem = "cannot make the job's spool folder in " + kv::platform::printableName(parent.string()) +
            (why.empty() ? std::string() : ": " + why);
        return;
    }
    const std::string folder = kv::platform::printableName(m_spoolFolderPath);
    if (unreadable) {
        m_spoolProblem = "a page spooled in " + folder + " cannot be read back: its file was damaged or removed";
        return;
    }
    const std::string why = kv::platform::folderProblem(m_spoolFolderPath);
    m_spoolProblem = "cannot spool the job's pages in " + folder + ": " + (why.empty() ? "a write failed" : why);
}

void GJobContext::dropSpoolFolder()
{
    m_spoolFolder.reset();
    m_spoolFolderPath.clear();
}

int16_t GJobContext::setCopies(const int16_t* requested, int16_t* granted)
{
    MPersistentObject* jobSettings = settingsEntry(eAttr_JobSettings);
    const int16_t previous = SettingNumberIn(jobSettings, eAttr_Copies).value_or(1);
    int16_t count = requested != nullptr ? *requested : 1;
    // A null or negative request counts as 1. The configured maximum is applied next, so 500 with
    // a limit of 99 is granted as 99, and `granted` reports that reduced number.
    if (count < 0) count = 1;
    if (const auto* limit = dynamic_cast<const GRangeAttribute*>(SettingEntry(configuration(), eAttr_CopiesRange)))
        count = std::min(count, limit->maximum());
    if (granted != nullptr) *granted = count;
    SetAttributeNumber(jobSettings, eAttr_Copies, count);
    // The new count must also reach the document and page settings, from which the start and end
    // commands copy it.
    distributeCopies(jobSettings, settingsEntry(eAttr_DocumentSettings), settingsEntry(eAttr_PageSettings),
        settingsEntry(eAttr_PrinterOptions));
    return previous;
}

void GJobContext::distributeCopies(MPersistentObject* jobSettings, MPersistentObject* group362,
    MPersistentObject* group363, MPersistentObject* group365)
{
    const MPersistentObject* copies = SettingEntry(jobSettings, eAttr_Copies);
    putCopyIn(group362, copies);
    const int16_t count = ChosenAttributeNumber(copies).value_or(1);
    // Whole-job copying needs collation to be available and either of two settings to ask for it.
    // For 3 copies it gives 3 job copies of 1 page copy, otherwise 1 job copy of 3 page copies.
    // One of the two counts is thus 1, and the copies are not multiplied twice.
    const bool wholeJob = SettingsTree::collationAvailable(group365) == int16_t {1} &&
        (numberIs(jobSettings, eAttr_Collate, 1) || numberIs(group365, eAttr_WholeJobCopies, 1));
    SetAttributeNumber(group362, eAttr_JobCopies, wholeJob ? count : 1);
    SetAttributeNumber(group363, eAttr_PageCopies, wholeJob ? 1 : count);
}

// Calling this without setDocumentPending first fails the job. A device still in use from an
// earlier document is reset before the new start. The pending mark is cleared even when the start
// fails, so it is tried once.
uint16_t GJobContext::sendPendingDocumentStart()
{
    if (m_documentStartPending == 0) {
        m_jobState = kJobFailed;
        return kNoDocumentPending;
    }
    if (deviceModelInUse() != 0) {
        if (GPeripheral* device = model()) device->reset();
    }
    const uint16_t status = processCommand(newDocumentStart(m_documentName, m_outputName));
    setDeviceModelInUse(1);
    if (status != 0) m_jobState = kJobFailed;
    m_inDocument = 1;
    m_documentStartPending = 0;
    return status;
}

// Takes ownership of the helper and deletes the one held before.
void GJobContext::setContextHelper(GContextHelper* helper) { m_contextHelper.reset(helper); }

void GJobContext::deleteFontResources()
{
    m_contextHelper.reset();
    m_fontDatabase.reset();
}

// Empties the database but keeps the object, unlike deleteFontResources, which removes it along
// with the helper.
void GJobContext::clearFontDatabase()
{
    if (m_fontDatabase) m_fontDatabase->clear();
}

uint16_t GJobContext::flushPageStart(uint16_t status)
{
    const bool computed = m_factorsPage != 0 && m_factorsPage == m_pageNumber;
    // Makes sure the scale factors for the current page exist. An empty command is enough, because
    // sendDrawingCommand first sends the waiting page start, and newPageStart computes the
    // factors. When nothing has to be sent, the caller's status comes back unchanged.
    if (m_pageScaling != 0 && !computed) return sendDrawingCommand(new GNoCommand(0));
    return status;
}

// Returns a new entry in either case, owned by the caller. When no watermark is selected, the
// entry carries the value 2 for its pages, the same value that selectedNamedEntry reads as none.
GAttributeComposite* GJobContext::watermarkEntry()
{
    if (GAttributeComposite* selected = selectedNamedEntry()) {
        selected->setKey(eAttr_WatermarkChoice);
        return selected;
    }
    auto* entry = new GAttributeComposite(eAttr_WatermarkChoice);
    entry->insert(new GValueAttribute(kNoWatermark, eAttr_WatermarkPages));
    return entry;
}

GAttributeComposite* GJobContext::selectedNamedEntry()
{
    const MPersistentObject* choice = SettingsTree::watermarkChoice(ensureSettings());
    if (choice == nullptr) return nullptr;
    const MPersistentObject* placement = choice->findByKey(eAttr_WatermarkPages);
    const MPersistentObject* kind = choice->findByKey(eAttr_WatermarkKind);
    const std::optional<int16_t> placementValue = ChosenAttributeNumber(placement);
    // These tests also guard the copies below, which dereference both placement and kind. The kind
    // must be present and 0; a missing one does not count as 0.
    if (!placementValue || *placementValue == kNoWatermark || !numberIs(choice, eAttr_WatermarkKind, 0)) return nullptr;
    const RWCString* name = SettingTextIn(choice, eAttr_WatermarkName);
    if (name == nullptr || name->length() == 0) return nullptr;

    const GAttributeComposite* definition = SettingsTree::watermarkDefinition(ensureSettings(), *name);
    if (definition == nullptr) return nullptr;
    // Works on a deep copy, because the entry is extended here and gets another key in
    // watermarkEntry, while the definition in the settings must stay as it is.
    auto* composite = static_cast<GAttributeComposite*>(definition->deepCopy());
    composite->insert(placement->deepCopy());
    composite->insert(kind->deepCopy());
    return composite;
}

// The engine draws no watermarks of its own: no font, no command.
uint32_t GJobContext::createWatermarkFont(const WatermarkDescription&, const GPoint&) { return 0; }

GCommand* GJobContext::makeWatermarkCommand(const RWWString&, uint32_t, const GRGBColor&, const GMedia&, int32_t)
{
    return nullptr;
}

void GJobContext::releaseWatermarkFont(uint32_t* font)
{
    if (font != nullptr) *font = 0;
}

void GJobContext::beginPath()
{
    // A path begun inside another sets the outer one aside and starts empty. At depth 0 a path
    // that is still held is continued and not replaced.
    if (m_pathDepth > 0 && m_currentPath) {
        m_enclosingPaths.push_back(std::move(m_currentPath));
        m_currentPath = std::make_unique<GPathGraphic>(nullptr, 0);
    } else if (!m_currentPath) {
        m_currentPath = std::make_unique<GPathGraphic>(nullptr, 0);
    }
    m_pathFlag = 0;
    ++m_pathDepth;
}

uint16_t GJobContext::endPath(uint32_t request)
{
    // The depth is lowered first, so 0 now means the outermost path. After two beginPath calls,
    // the first endPath returns 1 and inserts the inner path into the outer one; the second
    // returns 0 and goes to endOutermostPath.
    if (m_pathDepth > 0) --m_pathDepth;
    if (m_currentPath) {
        if (m_pathDepth == 0) {
            endOutermostPath(request);
        } else if (!m_enclosingPaths.empty()) {
            if (closesFigure(request) != 0) m_currentPath->setClosed();
            std::unique_ptr<GPathGraphic> enclosing = std::move(m_enclosingPaths.back());
            m_enclosingPaths.pop_back();
            enclosing->insert(m_currentPath.release());
            m_currentPath = std::move(enclosing);
        }
    }
    m_pathFlag = 0;
    return static_cast<uint16_t>(m_pathDepth);
}

// Mode 0 saves the drawing state, 1 restores it, and 2 and 3 clip to the inside or outside of the
// current path. Other modes return 0 and change nothing.
uint16_t GJobContext::clipToPath(uint16_t fillMode, uint16_t clipMode)
{
    switch (clipMode) {
    case 0:
        saveState();
        return 1;
    case 1:
        restoreState();
        return 1;
    case 2:
    case 3:
        if (m_currentPath) {
            const bool inside = clipMode == 2;
            const int32_t region = inside ? GClip::eRegion_Interior : GClip::eRegion_Exterior;
            // The winding rule applies only to an inside clip with a fill mode other than 1; an
            // outside clip uses even-odd whatever the fill mode.
            const int32_t rule = inside && fillMode != 1 ? GClip::eRule_Winding : GClip::eRule_EvenOdd;
            m_currentClip = std::make_unique<GClipToPath>(new GPathGraphic(*m_currentPath), region, rule, eAttr_Clip);
            // The bundle gets its own copy, since m_currentClip must outlive it for saveState. The
            // path is used up by the clip, so the next beginPath starts a new one.
            freshBundle()->setClip(new GClipToPath(*m_currentClip));
            m_currentPath.reset();
            m_clipSent = 0;
        } else {
            m_currentClip.reset();
            clipBundleToPage(freshBundle());
        }
        return 1;
    default:
        return 0;
    }
}

void GJobContext::saveState()
{
    SavedDrawing saved;
    saved.lineCap = m_current.lineCap;
    saved.lineJoin = m_current.lineJoin;
    saved.miterLimit = m_current.miterLimit;
    saved.drawingMark = m_drawingMark;
    if (m_currentClip) saved.clip.reset(new GClipToPath(*m_currentClip));
    // The newest state goes to the front, where restoreState takes it, so nested saves unwind in
    // reverse order. The clip is copied because the current one stays in use.
    m_savedStates.push_front(std::move(saved));
}

// Brings back the last saved line settings and clip and collects the changes in a bundle. With
// nothing saved, the line settings stay as they are and the clip becomes the whole page.
void GJobContext::restoreState()
{
    GGraphicBundle* bundle = freshBundle();
    if (!m_savedStates.empty()) {
        SavedDrawing saved = std::move(m_savedStates.front());
        m_savedStates.pop_front();
        m_current.lineCap = saved.lineCap;
        m_current.lineJoin = saved.lineJoin;
        m_current.miterLimit = saved.miterLimit;
        m_drawingMark = saved.drawingMark;
        m_currentClip = std::move(saved.clip);
        // The helpers return null when the attribute is the last one sent, so the bundle then
        // carries only what changed.
        if (GAttribute* cap = lineCapAttribute(m_current.lineCap)) bundle->setCap(cap);
        if (GAttribute* join = lineJoinAttribute(m_current.lineJoin, m_current.miterLimit)) bundle->setJoin(join);
        if (m_currentClip) {
            bundle->setClip(new GClipToPath(*m_currentClip));
        } else {
            clipBundleToPage(bundle);
        }
    } else {
        m_currentClip.reset();
        clipBundleToPage(bundle);
    }
    m_clipSent = 0;
}

void GJobContext::applyJobAttributes()
{
    const std::unique_ptr<GAttributeComposite> fresh(newSettings());
    GAttributeComposite* tree = ensureSettings();
    if (!fresh || tree == nullptr) return;
    for (const int32_t key : {eAttr_DocumentSettings, eAttr_PageSettings, eAttr_JobSettings})
        putCopyIn(tree, fresh->findByKey(key));
    // The groups just replaced come with their own counts, so the copies must be spread over them
    // again.
    distributeCopies(settingsEntry(eAttr_JobSettings), settingsEntry(eAttr_DocumentSettings),
        settingsEntry(eAttr_PageSettings), settingsEntry(eAttr_PrinterOptions));
}

void GJobContext::selectMedia(GMedia& media, int32_t rotation)
{
    // Only the medium's own angle is normalized before the comparison, so the rotation must be
    // passed in normalized form.
    if (NormalizeAngle(media.rotation()) == rotation) return;
    const int16_t code = media.mediaCode();
    // Device forms are looked up again at the new angle, because the turned form can have other
    // margins. A medium made from a custom size carries code 16384, so it falls outside this range
    // and is turned by exchange below.
    if (code >= 0 && code <= kLastDeviceForm) {
        if (std::unique_ptr<GMedia> turned {createMedia(code, media.xResolution(), media.yResolution(), rotation)}) {
            turned->setKey(media.key());
            media = *turned;
            return;
        }
    }
    const uint32_t serial = media.serialNumber();
    // Both directions change places, resolutions included: a 2400 x 3000 paper at 600 x 1200
    // becomes 3000 x 2400 at 1200 x 600. The new medium is complete before the assignment, so
    // reading from `media` here is in order. The serial number is put back afterwards.
    media = GMedia(media.name().data(), swapped(media.paperSize()), swapped(media.printableSize()),
        swapped(media.printableOrigin()), rotation, code, media.yResolution(), media.xResolution(), media.key(),
        media.tag(), media.secondName().data(), media.thirdName().data());
    media.setSerialNumber(serial);
}

// Replaces the paper size code in the state with the medium it stands for. Without a code nothing
// happens; if the code gives no medium, the entry goes back in unchanged.
void GJobContext::addPageMedia(MPersistentObject* state, MPersistentObject* jobSettings)
{
    if (state == nullptr) return;
    std::unique_ptr<MPersistentObject> paperSize(state->removeByKey(eAttr_PaperSize));
    if (!paperSize) return;
    const auto* code = dynamic_cast<const GValueAttribute*>(paperSize.get());
    GMedia* media = code != nullptr ? mediaForCode(code->value()) : nullptr;
    if (media == nullptr) {
        state->insert(paperSize.release());
        return;
    }
    media->setKey(eAttr_PageMedia);
    // Later pages take the alternate media type only when the job prints
    // them on their own paper, as their source is chosen.
    const bool laterPage =
        m_pageNumber > 1 && numberIs(jobSettings, eAttr_SeparateAlternatePages, 1) && m_uniformPages == 0;
    if (const RWCString* type =
            SettingTextIn(jobSettings, laterPage ? eAttr_AlternateMediaTypeName : eAttr_MediaTypeName))
        media->setThirdName(type->data());
    // Only states built after the first page start get this transform. It moves the page to the
    // medium's printable origin.
    if (m_pageNumber > 0) state->insert(new GTransformAttribute(0, media->printableOrigin(), GScaleFactors()));
    state->insert(media);
}

GGraphicBundle* GJobContext::freshBundle()
{
    auto* held = dynamic_cast<GGraphicBundle*>(m_handles[kBundleHandle].get());
    // The bundle is reused only while this context holds the sole reference. Clearing one that a
    // sent command still refers to would change that command's state.
    if (held != nullptr && held->references() == 1) {
        held->clear();
        return held;
    }
    held = new GGraphicBundle;
    m_handles[kBundleHandle] = held;
    return held;
}

GAttribute* GJobContext::lineCapAttribute(int32_t code)
{
    auto* cap = dynamic_cast<GCap*>(m_handles[kCapHandle].get());
    if (cap == nullptr || cap->style() != code) {
        // A cap that replaces the last one sent has not been sent.
        if (m_lastCapSent == cap) m_lastCapSent = nullptr;
        cap = new GCap(code, 0);
        m_handles[kCapHandle] = cap;
    }
    // Asking for the same style twice returns the cap the first time and null the second. The cap
    // stays owned by m_handles, so the caller only borrows it.
    if (cap == m_lastCapSent) return nullptr;
    m_lastCapSent = cap;
    return cap;
}

GAttribute* GJobContext::lineJoinAttribute(int32_t code, float miterLimit)
{
    GAttribute* join = nullptr;
    // Code 0 is the miter join, which is matched by its limit; other codes are matched by style.
    // The two kinds have separate handles, so going from miter to another join and back reuses the
    // first miter object, yet returns it again because it is no longer the last one sent.
    if (code != 0) {
        auto* held = dynamic_cast<GJoint*>(m_handles[kJoinHandle].get());
        if (held == nullptr || held->isA() != ClassID::GJoint || held->style() != code) {
            if (m_lastJoinSent == held) m_lastJoinSent = nullptr;
            held = new GJoint(code, 0);
            m_handles[kJoinHandle] = held;
        }
        join = held;
    } else {
        auto* held = dynamic_cast<GMiterJoint*>(m_handles[kMiterJoinHandle].get());
        if (held == nullptr || held->miterLimit() != miterLimit) {
            if (m_lastJoinSent == held) m_lastJoinSent = nullptr;
            held = new GMiterJoint(miterLimit, 0);
            m_handles[kMiterJoinHandle] = held;
        }
        join = held;
    }
    if (join == m_lastJoinSent) return nullptr;
    m_lastJoinSent = join;
    return join;
}

void GJobContext::reapplyDocumentSettings(GJobContext* context)
{
    if (context == nullptr) return;
    GAttributeComposite* tree = context->ensureSettings();
    if (tree == nullptr) return;
    // Removal hands each entry to the caller, so it is deleted here. The groups go before the
    // merge, so that no old entry in them remains beside the document's settings.
    for (const int32_t key : {eAttr_DocumentSettings, eAttr_PageSettings, eAttr_JobSettings})
        delete tree->removeByKey(key);
    if (GAttributeComposite* document = context->documentSettings()) tree->merge(document);
    context->distributeCopies(context->settingsEntry(eAttr_JobSettings), context->settingsEntry(eAttr_DocumentSettings),
        context->settingsEntry(eAttr_PageSettings), context->settingsEntry(eAttr_PrinterOptions));
}

// Mode 3 answers 1 for either kind of flag, mode 2 only for flag 0, and mode 1 answers 0.
int32_t GJobContext::usesRenderMode(int32_t flag) const
{
    switch (m_renderMode) {
    case 3:
        return 1;
    case 2:
        return flag == 0 ? 1 : 0;
    default:
        return 0;
    }
}

// Only records the names; the document start is built and sent when sendPendingDocumentStart is
// called.
void GJobContext::setDocumentPending(const RWWString& documentName, const RWWString& outputName)
{
    m_documentName = documentName;
    m_outputName = outputName;
    m_documentStartPending = 1;
}

// Asked for every command: the class IDs follow the C++ bases, so the kind
// tells a peripheral without a cast that compares type names.
GPeripheral* GJobContext::model() const
{
    MPersistentObject* model = deviceModel();
    return model != nullptr && model->isKindOf(ClassID::GPeripheral) ? static_cast<GPeripheral*>(model) : nullptr;
}

MPersistentObject* GJobContext::settingsEntry(int32_t key) { return SettingEntry(ensureSettings(), key); }

MPersistentObject* GJobContext::capabilityEntry(int32_t key) const
{
    return SettingEntry(SettingEntry(configuration(), eAttr_Capabilities), key);
}

// A missing entry, or one of another type, reads as a clear bit. Callers that must tell these
// cases apart test capabilityEntry as well.
bool GJobContext::capabilityBit(int32_t key, uint32_t bit) const
{
    const auto* capabilities = dynamic_cast<const GCapabilities*>(capabilityEntry(key));
    return capabilities != nullptr && capabilities->isSet(bit);
}

// Finds the medium for a paper code and returns a new object that the caller owns, or null. Custom
// codes are searched by id in the settings' own sizes; other codes are looked up in the current
// media pool.
GMedia* GJobContext::resolveMedia(
    int16_t code, uint16_t xResolution, uint16_t yResolution, int32_t orientation, bool fromSettings)
{
    const MPersistentObject* tree = ensureSettings();
    if (isCustomCode(code)) {
        const MPersistentObject* sizes = SettingEntry(tree, eAttr_CustomPaperSizes);
        if (sizes == nullptr) return nullptr;
        std::unique_ptr<MIterator> entries(sizes->newIterator());
        while (entries && ++*entries) {
            const auto* size = dynamic_cast<const GCustomMediaSize*>(entries->key());
            if (size == nullptr || size->id() != code) continue;
            GMedia* media = fromSettings
                ? MakeMediaFromCustomSizeForSettings(size, tree, configuration())
                : MakeMediaFromCustomSize(size, configuration(), xResolution, yResolution, orientation);
            // The medium gets code 16384 whichever custom size it came from, so a size with id
            // 16390 cannot be found again through the medium's code.
            if (media != nullptr) media->setMediaCode(kFirstCustomCode);
            return media;
        }
        return nullptr;
    }
    if (fromSettings) {
        const std::optional<int16_t> turn = SettingNumberIn(tree, eAttr_Orientation);
        const std::optional<int16_t> x = SettingNumberIn(tree, eAttr_XResolution);
        const std::optional<int16_t> y = SettingNumberIn(tree, eAttr_YResolution);
        // The pool is asked only with a complete set of values; if one of the three is missing
        // from the settings, there is no medium.
        if (!turn || !x || !y) return nullptr;
        orientation = *turn;
        xResolution = static_cast<uint16_t>(*x);
        yResolution = static_cast<uint16_t>(*y);
    }
    const GMediaPool* pool = currentMediaPool();
    if (pool == nullptr) return nullptr;
    const GMedia* found = pool->findMedia(code, orientation, xResolution, yResolution);
    // The pool keeps its own medium. Callers change the key, name and margins of the result, so
    // they must get a copy.
    return found != nullptr ? new GMedia(*found) : nullptr;
}

bool GJobContext::edgeToEdgeWanted() { return numberIs(ensureSettings(), eAttr_EdgeToEdge, 1); }

void GJobContext::clipBundleToPage(GGraphicBundle* bundle) { bundle->setClip(new GClipToPage(eAttr_Clip)); }

void GJobContext::forgetDrawingState()
{
    m_currentPath.reset();
    m_pathDepth = 0;
    m_enclosingPaths.clear();
    m_savedStates.clear();
    m_currentClip.reset();
    m_pathFlag = 0;
    m_clipSent = 0;
    // The cap and join objects may still be in m_handles. Forgetting that they were sent makes the
    // next request return them again for the new job.
    m_lastCapSent = nullptr;
    m_lastJoinSent = nullptr;
    m_drawingMark = m_initialDrawingMark;
}
