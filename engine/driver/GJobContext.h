#pragma once
#include "engine/driver/GDriver.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GOutputSinkHolder.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/GPassThroughTarget.h"
#include "engine/foundation/GScaleFactors.h"
#include "engine/graphics/GRGBColor.h"
#include "platform/rw/RWWString.h"

#include <array>
#include <cstdint>
#include <forward_list>
#include <memory>
#include <string>
#include <vector>

class GAttribute;
class GAttributeComposite;
class GClipToPath;
class GCommand;
class GContextHelper;
class GDocumentEnd;
class GDocumentStart;
class GFontDatabase;
class GGraphicBundle;
class GMedia;
struct WatermarkDescription;
class GPageEnd;
class GPageStart;
class GPathGraphic;
class GPeripheral;
class GState;
class MPersistentObject;
namespace kv::platform {
class JobFolder;
}

// The rendering side of a driver instance: turns one print job into engine
// commands and drives them through the printer's device model. It builds the
// document, page and end commands with their states from the current
// settings, sends the document and page starts lazily, aborts the job when a
// device answers an error, resolves media, distributes the copy count, picks
// the watermark and keeps the drawing state that save / restore and clip
// paths change. The rendering driver derives its device object from it.
//
// Settings it reads: the job settings (364), the groups 362, 363 and 365 of
// the current settings, and the capabilities (112) of the configuration. A
// job needs the groups 362, 363 and 364 and a device model; without them the
// document start answers kJobSetupMissing. Entries the copy count relies on
// (291, 292, 310, 451 and the range 199) fall back to one copy, no collation
// and no limit when absent.
//
// The context has no lock: its caller uses it from one thread at a time.
class GJobContext : public virtual GDriver, public GPassThroughTarget {
public:
    // A document start was asked for while none was pending.
    static constexpr uint16_t kNoDocumentPending = 403;
    // The settings lack a group the job needs, or there is no device model.
    static constexpr uint16_t kJobSetupMissing = 404;
    static constexpr uint32_t kJobFailed = 3;

    // The values a job starts drawing with.
    struct DrawingValues {
        GRGBColor color {255, 255, 255, 255};
        int32_t lineCap = 0;
        int32_t lineJoin = 1;
        float miterLimit = 10.0f;
    };

    // Makes the context helper through the active platform services and a
    // new font database, and installs the font hooks that give fonts a
    // job's handle and database.
    GJobContext();
    ~GJobContext() override;

    // --- Operations of the GDriver part.
    GJobContext* jobContext() override { return this; }
    GUIDriver* uiDriver() override { return nullptr; }
    // The driver part's invalidate, then a fresh job: no document, no abort,
    // a reset device model, job settings read again and a new font database.
    void invalidate(const GServerKey* key) override;
    // Drops what the last job left before the driver server caches the
    // context: the counted handles, the helper's job data, the font database
    // and the held document state.
    void dropJobResources() override;

    // --- The context's own operations.
    // Derives the job's rendering modes from the current settings, the
    // configuration and the application flags, and forgets the drawing state.
    virtual void readJobSettings();
    // Takes the tree (owned from now on) as the job's settings, as a device
    // enabled from a DEVMODE does: the job's modes are read from it and the
    // printer's options in it are reconciled with the configuration.
    void takeJobSettings(GAttributeComposite* tree);
    // One pass-through command for the generator of `classID` carrying the
    // caller's bytes (borrowed until the command has been processed).
    // `withState` attaches a bundle marking it (601 = 1); `announce` lets it
    // pass the output sink holder's check; `direct` keeps a PostScript block
    // away from the pending page start.
    [[nodiscard]] uint16_t passThrough(
        const void* bytes, uint16_t length, RWClassID classID, int withState, int announce, int direct) override;
    // The handle under which the driver server registered the context.
    virtual uint32_t serverHandle() const = 0;
    virtual int32_t hookQuery(int32_t first, int32_t second);
    virtual void hookNotify(int32_t value);
    virtual int32_t hookQueryExtended(int32_t first, int32_t second, int32_t third, int32_t fourth, int32_t fifth);
    virtual int32_t isAborted() const { return m_aborted; }
    virtual void setAborted(int32_t aborted) { m_aborted = aborted; }
    // The state a document start carries; the caller owns it. Null when the
    // settings lack group 362.
    [[nodiscard]] virtual GState* newDocumentState();
    // Null when no document state can be built.
    [[nodiscard]] virtual GDocumentStart* newDocumentStart(const RWWString& documentName, const RWWString& outputName);
    [[nodiscard]] virtual GDocumentEnd* newDocumentEnd();
    // Counts the page.
    [[nodiscard]] virtual GPageStart* newPageStart();
    [[nodiscard]] virtual GPageEnd* newPageEnd();
    // A new medium for the paper code at the settings' resolution and
    // orientation, or null.
    [[nodiscard]] virtual GMedia* mediaForCode(int16_t code);
    [[nodiscard]] virtual GMedia* createMedia(
        int16_t code, uint16_t xResolution, uint16_t yResolution, int32_t orientation);
    // Replaces the medium by one whose printable area leaves the
    // configuration's edge-to-edge margins (501, 502; 1/10000 inch).
    virtual void applyEdgeToEdge(GMedia** media);
    // 0 when no page start was pending.
    [[nodiscard]] virtual uint16_t sendPendingPageStart();
    // 0 when commands may be sent, else the status the device reports.
    [[nodiscard]] virtual uint16_t deviceStatus() = 0;
    // Takes the command: sends the pending page start first, then the
    // command. A device status or a failed page start deletes it.
    [[nodiscard]] virtual uint16_t sendDrawingCommand(GCommand* command);
    // The one place where commands enter the device model. Takes the command
    // (a held one stays with its holders). Any error command in the result
    // aborts the job; the answer is then the first non-zero error code, or
    // kJobFailed when every code was 0.
    [[nodiscard]] virtual uint16_t processCommand(GCommand* command);
    // Grants the requested count (negative: 1; at most the maximum of range
    // 199), stores it in job setting 291 and distributes it. Answers the
    // count 291 held before (1 when it was absent).
    virtual int16_t setCopies(const int16_t* requested, int16_t* granted);
    // Puts the copy count into group 362 (291) and splits it into job copies
    // (247, in 362) and page copies (257, in 363): whole-job copies when the
    // printer makes them (365's 310 is 1) and collation is asked for (292 or
    // 365's 451), else page copies. Missing groups are left alone.
    virtual void distributeCopies(MPersistentObject* jobSettings, MPersistentObject* group362,
        MPersistentObject* group363, MPersistentObject* group365);
    // 403 when no document start is pending.
    [[nodiscard]] virtual uint16_t sendPendingDocumentStart();
    virtual void clearFontDatabase();
    // Sends a no-command through the device when the current page still
    // needs its scale factors, which releases a pending page start.
    [[nodiscard]] virtual uint16_t flushPageStart(uint16_t status = 0);
    // The job's watermark choice under key 379: the selected named entry, or
    // 382 = 2 (no watermark). The caller owns it.
    [[nodiscard]] virtual GAttributeComposite* watermarkEntry();
    // A copy of the named watermark the job settings select, with the
    // settings' 382 and 381; null when none applies. The caller owns it.
    [[nodiscard]] virtual GAttributeComposite* selectedNamedEntry();
    // The font a watermark is drawn with, for the description on paper of
    // `paperSize` dots; 0 when this context draws no watermarks.
    [[nodiscard]] virtual uint32_t createWatermarkFont(
        const WatermarkDescription& description, const GPoint& paperSize);
    // The command that draws `text` in the font across a page on `media`,
    // the caller's; null when there is none.
    [[nodiscard]] virtual GCommand* makeWatermarkCommand(
        const RWWString& text, uint32_t font, const GRGBColor& color, const GMedia& media, int32_t charSet);
    // Releases the font and sets the handle to 0.
    virtual void releaseWatermarkFont(uint32_t* font);
    virtual void beginPath();
    // `request` is the device's own description of the end-path call.
    virtual uint16_t endPath(uint32_t request);
    // Clip modes: 0 save, 1 restore, 2 clip to the path, 3 clip outside it.
    // 1 for a known mode, else 0.
    virtual uint16_t clipToPath(uint16_t fillMode, uint16_t clipMode);
    // Told when the outermost collected path ends; the path stays current.
    virtual void endOutermostPath(uint32_t request) = 0;
    // 1 when the end-path request closes the figure.
    virtual int32_t closesFigure(uint32_t request) = 0;
    virtual void saveState();
    virtual void restoreState();
    // A job in progress takes the job groups (362, 363 and 364, the
    // resolution among them) of a fresh settings tree (newSettings) in place
    // of its own, so that the pages still to come carry them, and
    // distributes the copies again; the rest of the job stays as it is.
    // Nothing changes when no tree can be made.
    virtual void applyJobAttributes();

    // --- Non-virtual operations.
    // Turns the medium to `rotation` degrees: a fresh device form when the
    // pool has one, otherwise the same medium with its axes exchanged.
    void selectMedia(GMedia& media, int32_t rotation);
    // Replaces the paper size (260) of the state by the medium for it (259),
    // with the job's media type and, from the first page on, a transform
    // to the printable origin.
    void addPageMedia(MPersistentObject* state, MPersistentObject* jobSettings);
    // The held graphic bundle cleared, or a new one when another holder
    // shares it; the context keeps it.
    GGraphicBundle* freshBundle();
    // The held cap for the code when it was not the last one sent, else
    // null. The context keeps it.
    GAttribute* lineCapAttribute(int32_t code);
    // A join of the style (a miter join with the limit for code 0) when it
    // was not the last one sent, else null. The context keeps it.
    GAttribute* lineJoinAttribute(int32_t code, float miterLimit);
    // Drops the document groups and job settings and takes them again from
    // the instance's DEVMODE image, then distributes the copies.
    static void reapplyDocumentSettings(GJobContext* context);

    GFontDatabase* fontDatabase() const { return m_fontDatabase.get(); }
    // What the platform services keep beside this context; none when they
    // keep nothing.
    GContextHelper* contextHelper() const { return m_contextHelper.get(); }
    // Takes the helper in place of the one it had (deleted).
    void setContextHelper(GContextHelper* helper);
    // Deletes the context helper and the font database: the context keeps
    // no fonts from here on.
    void deleteFontResources();
    // The job's private folder for spooled pages (a host path), made in the
    // temporary directory at first use; empty when none can be made. It goes
    // with everything in it once a document end or a job abort has passed
    // the device model, when the job drops its resources, or with the context.
    const std::string& spoolFolder();
    void dropSpoolFolder();
    // The spooling filters tell that the job's pages could not be written
    // to its spool folder, or (`unreadable`) not read back from it; the
    // first such failure of a document is kept, saying which folder and why.
    void noteSpoolFailure(bool unreadable);
    // That failure as one line, or empty; a document start clears it.
    const std::string& spoolProblem() const { return m_spoolProblem; }
    int32_t textAsBlack() const { return m_textAsBlack; }
    int32_t monochromeSwitch() const { return m_monochromeSwitch; }
    int32_t postScriptOption() const { return m_postScriptLayout; }
    GScaleFactors& scaleFactors() { return m_scaleFactors; }
    // Render mode 3: 1. Mode 2: 1 when `flag` is 0. Mode 1: 0.
    int32_t usesRenderMode(int32_t flag) const;

    // --- State the deriving device reads and sets.
    // Records the names of the next document and makes its start pending.
    void setDocumentPending(const RWWString& documentName, const RWWString& outputName);
    // Forgets a document start that was never sent.
    void clearDocumentPending() { m_documentStartPending = 0; }
    void setPageStartPending(int32_t pending = 1) { m_pageStartPending = pending; }
    int32_t isDocumentStartPending() const { return m_documentStartPending; }
    int32_t isPageStartPending() const { return m_pageStartPending; }
    int32_t isInDocument() const { return m_inDocument; }
    int32_t isInPage() const { return m_inPage; }
    void setInPage(int32_t inPage) { m_inPage = inPage; }
    const RWWString& documentName() const { return m_documentName; }
    const RWWString& outputName() const { return m_outputName; }
    uint32_t jobState() const { return m_jobState; }
    void setJobState(uint32_t state) { m_jobState = state; }
    int32_t jobValue() const { return m_jobValue; }
    void setJobValue(int32_t value) { m_jobValue = value; }
    uint32_t deviceValue() const { return m_deviceValue; }
    void setDeviceValue(uint32_t value) { m_deviceValue = value; }
    uint32_t pageNumber() const { return m_pageNumber; }
    GOutputSinkHolder& outputSinkHolder() { return m_sinkHolder; }
    const DrawingValues& drawingValues() const { return m_current; }
    DrawingValues& drawingValues() { return m_current; }
    int32_t alternateTextTable() const { return m_alternateTextTable; }
    int16_t renderMode() const { return m_renderMode; }
    int16_t postScriptOptionA() const { return m_postScriptOptionA; }
    int16_t postScriptOptionB() const { return m_postScriptOptionB; }
    int32_t textFlag() const { return m_textFlag; }
    int32_t colorKind() const { return m_colorKind; }
    RWClassID generatorClassID() const { return m_generatorClassID; }
    int32_t isPostScript() const { return m_isPostScript; }
    int32_t textTableCapable() const { return m_textTableCapable; }
    uint32_t pageMark() const { return m_pageMark; }
    void setPageMark(uint32_t mark) { m_pageMark = mark; }
    int32_t uniformPages() const { return m_uniformPages; }
    void setUniformPages(int32_t uniform) { m_uniformPages = uniform; }
    int32_t pageScaling() const { return m_pageScaling; }
    int32_t isScaledPage() const { return m_scaledPage; }
    uint32_t drawingMark() const { return m_drawingMark; }
    void setDrawingMark(uint32_t mark) { m_drawingMark = mark; }
    // The current path (the context's), null outside a path.
    GPathGraphic* currentPath() const { return m_currentPath.get(); }
    uint32_t pathDepth() const { return m_pathDepth; }
    int32_t pathFlag() const { return m_pathFlag; }
    void setPathFlag(int32_t flag) { m_pathFlag = flag; }
    // The clip of the current drawing state (the context's), or null.
    GClipToPath* currentClip() const { return m_currentClip.get(); }
    int32_t clipSent() const { return m_clipSent; }
    void setClipSent(int32_t sent) { m_clipSent = sent; }
    // The eleven counted handles; the device keeps its own drawing
    // attributes in those the context does not use (1, 2 and 6 to 10).
    static constexpr size_t kHandleCount = 11;
    static constexpr size_t kBundleHandle = 0;
    static constexpr size_t kJoinHandle = 3;
    static constexpr size_t kMiterJoinHandle = 4;
    static constexpr size_t kCapHandle = 5;
    GCountedPtr& countedHandle(size_t index) { return m_handles.at(index); }

private:
    // One element of the saved-state stack.
    struct SavedDrawing {
        int32_t lineCap = 0;
        int32_t lineJoin = 1;
        float miterLimit = 10.0f;
        uint32_t drawingMark = 1;
        std::unique_ptr<GClipToPath> clip;
    };

    // The device model as the device every command enters, or null.
    GPeripheral* model() const;
    // The current settings' entry under `key` (made when none are held).
    MPersistentObject* settingsEntry(int32_t key);
    // A capability entry of the configuration (inside 112), or null.
    MPersistentObject* capabilityEntry(int32_t key) const;
    // Whether capability entry `key` exists with the bit set.
    bool capabilityBit(int32_t key, uint32_t bit) const;
    // A new medium for the code from a custom size or the current pool, not
    // yet edge-to-edge.
    GMedia* resolveMedia(
        int16_t code, uint16_t xResolution, uint16_t yResolution, int32_t orientation, bool fromSettings);
    // The settings' 442 is 1.
    bool edgeToEdgeWanted();
    // Gives the bundle a clip to the whole page.
    void clipBundleToPage(GGraphicBundle* bundle);
    // Empties both stacks and drops the path and clip of the last job.
    void forgetDrawingState();

    std::unique_ptr<GContextHelper> m_contextHelper;
    std::unique_ptr<kv::platform::JobFolder> m_spoolFolder;
    std::string m_spoolFolderPath;
    std::string m_spoolProblem;
    std::unique_ptr<GFontDatabase> m_fontDatabase;
    int32_t m_documentStartPending = 0;
    int32_t m_inDocument = 0;
    RWWString m_documentName;
    RWWString m_outputName;
    uint32_t m_jobState = 0;
    int32_t m_inPage = 0;
    int32_t m_pageStartPending = 0;
    int32_t m_jobValue = 0;
    uint32_t m_deviceValue = 0;
    GOutputSinkHolder m_sinkHolder;
    uint32_t m_pageNumber = 0;
    DrawingValues m_default;
    DrawingValues m_current;
    int32_t m_alternateTextTable = 0;
    int32_t m_monochromeSwitch = 0;
    int16_t m_renderMode = 1;
    int16_t m_postScriptOptionA = -1;
    int16_t m_postScriptOptionB = 0;
    uint32_t m_pathDepth = 0;
    std::unique_ptr<GPathGraphic> m_currentPath;
    std::vector<std::unique_ptr<GPathGraphic>> m_enclosingPaths;
    int32_t m_textAsBlack = 0;
    int32_t m_textFlag = 0;
    int32_t m_postScriptLayout = 0;
    std::forward_list<SavedDrawing> m_savedStates;
    std::unique_ptr<GClipToPath> m_currentClip;
    int32_t m_pathFlag = 0;
    int32_t m_clipSent = 0;
    uint32_t m_initialDrawingMark = 1;
    uint32_t m_drawingMark = 1;
    const GAttribute* m_lastCapSent = nullptr;   // identity only, never used
    const GAttribute* m_lastJoinSent = nullptr;  // identity only, never used
    int32_t m_aborted = 0;
    std::array<GCountedPtr, kHandleCount> m_handles;
    int32_t m_uniformPages = 0;
    int32_t m_pageScaling = 0;
    GScaleFactors m_scaleFactors;
    int32_t m_scaledPage = 0;
    std::unique_ptr<GState> m_heldDocumentState;
    uint32_t m_factorsPage = 0;
    int32_t m_colorKind = 0;
    RWClassID m_generatorClassID = 765;
    uint32_t m_pageMark = 0x8000;
    int32_t m_textTableCapable = 0;
    int32_t m_isPostScript = 0;
};
