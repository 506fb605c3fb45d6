/*
 * Turns a print job into a PostScript stream by loading settings into a writer object, which
 * spells them out through the sink this generator owns. Document start reads the job's settings
 * but writes no header. The first page start adds that page's settings and then writes the header,
 * so whatever the header depends on has to be set before that point. Page end flushes, and the
 * job's end releases the fonts before the trailer. A nonzero pass-through mode, read once at
 * document start, suppresses the header, page brackets and trailer because the application
 * supplies its own PostScript. A separate coordinate mode records whether output is in device dots
 * or points, and drawing has to switch it before writing in the other space.
 */
#include "engine/pdl/postscript/GPostScript.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GColorSmartAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GDownloadHeaderCommand.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/commands/GPassThroughCommand.h"
#include "engine/device/GMedia.h"
#include "engine/device/GPrinter.h"
#include "engine/fonts/GDeviceFontDescription.h"
#include "engine/fonts/GDownloadedFontList.h"
#include "engine/foundation/ApplicationFlags.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/GDriverServerHooks.h"
#include "engine/foundation/GOutputChannel.h"
#include "engine/foundation/MAssociationList.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MCompositeIterator.h"
#include "engine/foundation/StringConversion.h"
#include "engine/graphics/ColorSmartLookups.h"
#include "engine/graphics/GState.h"
#include "engine/graphics/GTransformAttribute.h"
#include "engine/pdl/postscript/GPostScriptDownloadedFontList.h"
#include "engine/pdl/postscript/GPostScriptFontIDAllocator.h"
#include "engine/pdl/postscript/GPostScriptPageTable.h"
#include "engine/pdl/postscript/PSEncodings.h"
#include "engine/pdl/postscript/PSFontProcsets.h"
#include "engine/pdl/postscript/PSTrueTypeData.h"
#include "engine/attributes/SettingReader.h"
#include "engine/pdl/postscript/PSLIB.h"
#include "engine/raster/GDitherMatrix.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

namespace {

KV_REGISTER_CLASS(GPostScript);

// The resolution of a document that names none.
constexpr int16_t kPostScriptDefaultResolution = 600;
// Letter in points, the page size of a page without a medium.
constexpr int16_t kLetterWidthPoints = 612;
constexpr int16_t kLetterHeightPoints = 792;
// Tray codes: manual feed, and the two that leave the tray to the printer.
constexpr uint8_t kManualFeedTray = 0xFD;
constexpr uint8_t kManualFeedPosition = 3;
constexpr uint8_t kPrinterChoosesTray = 0xFE;
constexpr uint8_t kAnyTray = 0xFF;
// The key 304 values that take the colour-smart settings of key 208 on the
// first page and on the later pages.
constexpr int32_t kColorSmartFirstPage = 10;
constexpr int32_t kColorSmartLaterPages = 9;
// The engine's 1/72 in single precision.
constexpr float kOneOver72 = 0.013888889f;

int16_t pointsOf(int16_t dots, uint16_t resolution)
{
    if (resolution == 0) return 0;
    return static_cast<int16_t>(std::floor(static_cast<float>(dots) / static_cast<float>(resolution) * 72.0f + 0.5f));
}

}  // namespace

GPostScript::GPostScript() = default;

// The writer is not in the list because its default initialiser builds a new one on this object's
// own sink. That initialiser takes the sink's address, so the sink has to stay declared before the
// writer.
GPostScript::GPostScript(const GPostScript& other)
    : PdlGeneratorClass(other),
      m_storedOption(other.m_storedOption),
      m_xResolution(other.m_xResolution),
      m_yResolution(other.m_yResolution),
      m_colorOutput(other.m_colorOutput),
      m_grayscaleOutput(other.m_grayscaleOutput),
      m_twoBitOutput(other.m_twoBitOutput),
      m_imageCompression(other.m_imageCompression),
      m_currentPoint(other.m_currentPoint),
      m_deviceFontMatching(other.m_deviceFontMatching)
{
    copyLatch(other);
    m_sink.setHalftone(other.m_sink.halftone());
}

GPostScript& GPostScript::operator=(const GPostScript& other)
{
    // Assigning an object to itself, or one that isDifferent reports as equal, leaves everything
    // here untouched, including the writer and the job state reset further down.
    if (this == &other || !isDifferent(&other)) return *this;
    GPdlGenerator::operator=(other);
    renewWriter();
    renewFontBookkeeping();
    m_storedOption = other.m_storedOption;
    copyLatch(other);
    m_sink.setHalftone(other.m_sink.halftone());
    m_xResolution = other.m_xResolution;
    m_yResolution = other.m_yResolution;
    m_colorOutput = other.m_colorOutput;
    m_grayscaleOutput = other.m_grayscaleOutput;
    m_twoBitOutput = other.m_twoBitOutput;
    m_imageCompression = other.m_imageCompression;
    m_currentPoint = other.m_currentPoint;
    // From here on the state belongs to a running job and is not taken from the other object. The
    // medium pointer in particular is borrowed from a page state, so it is dropped instead of
    // copied.
    m_pageMedia = nullptr;
    m_passThroughMode = 0;
    m_coordinateMode = eCoordinate_None;
    m_originShift = 0;
    m_restoreByGsave = 0;
    // An owned channel is dropped first, and the sink's pointer is then cleared so that it cannot
    // go on referring to it.
    if (ownsOutputChannel() == 1) dropOutputChannel();
    m_sink.setChannel(nullptr);
    (void)deviceFontList();
    return *this;
}

GPostScript::~GPostScript() = default;

bool GPostScript::sameStoredState(const GPostScript& other) const
{
    return other.m_storedOption == m_storedOption && other.m_colorOutput == m_colorOutput &&
        other.m_currentPoint == m_currentPoint;
}

// Visiting a printer with a generator installs that generator in the printer. A null generator
// answers 0 and installs nothing.
uint16_t GPrinter::visitPostScript(GPostScript* object) { return object == nullptr ? 0 : installGenerator(*object); }

// Keeps the same writer object and resets it, whereas assignment replaces the writer. The
// resolutions and colour fields are not touched here; the next document start reads them again.
void GPostScript::reset()
{
    GPdlGenerator::reset();
    m_writer->reset();
    m_passThroughMode = 0;
    m_coordinateMode = eCoordinate_None;
    m_originShift = 0;
    m_restoreByGsave = 0;
}

// The new writer is tied to the same sink, so output goes to the same place, but settings already
// given to the old writer are lost and have to be made again.
void GPostScript::renewWriter() { m_writer = std::make_unique<PSLIB>(&m_sink); }

void GPostScript::releaseFonts()
{
    if (downloadedFonts() != nullptr) downloadedFonts()->releaseAll();
}

// Clearing the sent flags makes the font procedure sets count as not yet written, so the next font
// that needs them brings them again. This has to happen whenever a new header begins, since the
// flags describe what the current stream holds.
void GPostScript::clearFontJobState()
{
    m_type1ProcsSent = 0;
    m_type3ProcsSent = 0;
    m_type42ProcsSent = 0;
    m_currentCharset = 0;
    m_pageTable.reset();
    m_trueTypeData.clear();
}

// Answers true in every case; the result of the writer's name lookup is not consulted.
bool GPostScript::headerName(int32_t, RWCString& name) const
{
    std::string text;
    (void)m_writer->procsetName(0, text);
    name = RWCString(text.c_str());
    return true;
}

void GPostScript::removeFont(const RWCString&) { }

// ---- Job start ----

uint16_t GPostScript::visitDocumentStart(GDocumentStart* object)
{
    // A failed start returns before the sink gets a channel or any setting is read.
    const uint16_t status = beginDocument(object);
    if (status != 0) return status;
    m_sink.setChannel(outputChannel());
    m_restoreByGsave = 0;
    if (GJobContext* context = object->jobContext()) {
        // The hook is optional. Without it, or without a job context, the gsave method stays off
        // and coordinate changes are undone by the inverse matrix.
        if (const auto flags = GDriverServerHooks::current().applicationFlagsOf)
            m_restoreByGsave = (flags(context) & ApplicationFlag::kRestoreByGsave) != 0 ? 1 : 0;
    }
    GState* document = stateComposite(eAttr_DocumentState);
    // Must be known before readDocumentSettings runs, because the choice of tagged binary output
    // depends on it.
    m_passThroughMode = SettingNumber(SettingEntry(document, eAttr_ApplicationPostScript)).value_or(0);
    if (m_passThroughMode == 0) {
        RWCString title;
        (void)WideToNarrow(object->documentName(), title);
        m_writer->setTitle(title.data());
        m_writer->setDeferredMediaSelection(1);
    }
    readDocumentSettings(document);
    if (GJobContext* context = object->jobContext()) {
        if (const auto layout = GDriverServerHooks::current().postScriptLayoutOf)
            if (layout(context) != 0) m_writer->setTumbleInverted();
    }
    // No tray or media type is remembered from an earlier job, so the first page's choice counts
    // as a change and is passed to the writer.
    m_currentTray = -1;
    m_currentMediaType = RWCString();
    // The header waits for the first page start, because page size, orientation, tray and media
    // type come from the page and are set on the writer before the header goes out.
    m_headerPending = 1;
    m_pageCount = 0;
    if (document != nullptr) document->markAllUnchanged();
    enterDocument();
    return takePendingError();
}

void GPostScript::readDocumentSettings(GState* document)
{
    PSLIB& writer = *m_writer;
    // Yields an empty optional for a setting that is absent, so the tests below leave the writer's
    // or generator's present value alone unless a default is named with value_or.
    const auto number = [&](int32_t key) { return SettingNumber(SettingEntry(document, key)); };
    if (const auto handler = number(eAttr_PostScriptErrorHandler)) writer.setErrorHandler(*handler == 1 ? 1 : 0);
    if (const auto mode = number(eAttr_ColorMode)) {
        // Mode 0 means colour: colorOutput becomes 1 and the writer uses CMYK. Any other mode
        // gives 0.
        m_colorOutput = *mode == 0 ? 1 : 0;
        writer.setProcessColorCmyk(m_colorOutput);
    }
    // Holds the configuration while the setup lines are looked up in it.
    const GCountedPtr held(configuration());
    // Choice 0 sends no setup line.
    if (const auto choice = number(eAttr_PostScriptSetup1); choice && *choice != 0)
        writer.setSetupLine1(
            LookupMappedString(eAttr_PostScriptSetup1Lines, held, static_cast<uint16_t>(*choice)).data());
    if (const auto choice = number(eAttr_PostScriptSetup2); choice && *choice != 0)
        writer.setSetupLine2(
            LookupMappedString(eAttr_PostScriptSetup2Lines, held, static_cast<uint16_t>(*choice)).data());
    if (const auto mirror = number(eAttr_PostScriptMirror)) writer.setMirror(*mirror == 1 ? 1 : 0);
    if (const auto negative = number(eAttr_PostScriptNegative)) {
        // Negative printing replaces both setup lines and turns CMYK off, so this block has to
        // stay below the colour mode and the setup choices; placed earlier, it would be
        // overwritten by them.
        if (*negative == 1) {
            writer.setNegative(1);
            writer.setSetupLine1("<< /CMYKInkSet 0 >> setpagedevice\r\n");
            writer.setSetupLine2("<< /SpotColorMatching false >> setpagedevice\r\n");
            writer.setProcessColorCmyk(0);
            m_colorOutput = 0;
        } else {
            writer.setNegative(0);
        }
    }
    // Tagged binary needs protocol 0 and a job that is not in pass-through mode; protocol 0 in a
    // pass-through job still gives 0.
    if (const auto protocol = number(eAttr_PostScriptDataProtocol))
        writer.setTaggedBinary(*protocol == 0 && m_passThroughMode == 0 ? 1 : 0);
    if (const auto ascii85 = number(eAttr_PostScriptAscii85)) writer.setAscii85(*ascii85 == 1 ? 1 : 0);
    // Setting 0 becomes 8, which sends TrueType fonts as Type 42. Setting 2 stays 2 and every
    // other value becomes 1, both of which send them as Type 1.
    if (const auto format = number(eAttr_PostScriptTrueTypeFormat))
        m_trueTypeFormat = static_cast<int16_t>(*format == 0 ? 8 : *format == 2 ? 2 : 1);
    if (const auto matching = number(eAttr_PostScriptOption571)) m_deviceFontMatching = static_cast<int16_t>(*matching);
    if (const auto rendering = number(eAttr_PostScriptPrinterRendering)) {
        // With 1 the printer's own rendering stands and the screen angle and frequency are not
        // even read. Otherwise each of the two is passed on only if the document has it.
        if (*rendering == 1) {
            writer.setInstallRendering(0);
        } else {
            writer.setInstallRendering(1);
            if (const auto angle = number(eAttr_PostScriptScreenAngle))
                writer.setScreenAngle(static_cast<uint16_t>(*angle));
            if (const auto frequency = number(eAttr_PostScriptScreenFrequency))
                writer.setScreenFrequency(static_cast<uint16_t>(*frequency));
        }
    }

    // Both axes come from one lookup, so a document without a resolution gets 600 by 600 and never
    // a mix of its own value and the default.
    const auto resolution = documentResolution(document);
    m_xResolution = resolution ? static_cast<int16_t>(resolution->first) : kPostScriptDefaultResolution;
    m_yResolution = resolution ? static_cast<int16_t>(resolution->second) : kPostScriptDefaultResolution;
    writer.setHWResolution(m_xResolution, m_yResolution);

    if (number(eAttr_BitsPerPixel).value_or(0) == 2) {
        m_twoBitOutput = 1;
        writer.setPreRenderingEnhance(2);
    } else {
        writer.setPreRenderingEnhance(1);
    }
    writer.setEconoMode(static_cast<int16_t>(number(eAttr_TonerSave).value_or(0)));
    writer.setDuplex(static_cast<int16_t>(number(eAttr_Duplex).value_or(0)));
    const int32_t bin = number(eAttr_OutputBin).value_or(1);
    const int32_t binValue = SettingNumber(SettingEntry(state(), eAttr_OutputDeviceEntry)).value_or(2);
    writer.setOutputBin(static_cast<int16_t>(bin), static_cast<int16_t>(binValue));
    writer.setPostRenderingEnhance(static_cast<int16_t>(number(eAttr_ResolutionEnhancement).value_or(4)));
    const int32_t copies = number(eAttr_JobCopies).value_or(1);
    writer.setNumCopies(static_cast<int16_t>(copies));
    // Collation is requested only for more than one copy; a missing copy count is taken as 1 and
    // leaves it off.
    writer.setCollate(copies > 1 ? 1 : 0);
    if (const auto option = number(eAttr_GrayscaleOutput)) m_grayscaleOutput = *option == 1 ? 1 : 0;
    // The grey choice prints the page in grey whatever the colour mode.
    if (m_grayscaleOutput == 1 && m_colorOutput == 1) {
        m_colorOutput = 0;
        writer.setProcessColorCmyk(0);
    }
    // Any nonzero value selects compression 3 and zero selects 0; when the setting is absent the
    // field keeps its value, which starts as 3.
    if (const auto ascii85 = number(eAttr_PostScriptAscii85)) m_imageCompression = *ascii85 != 0 ? 3 : 0;

    // The first of the configuration's dither matrices made for the job's
    // x resolution.
    if (auto* matrices = dynamic_cast<MPersistentComposite*>(SettingEntry(configuration(), eAttr_DitherMatrices))) {
        MCompositeIterator each(matrices);
        while (++each) {
            const auto* matrix = dynamic_cast<const GDitherMatrix*>(each.key());
            if (matrix != nullptr && matrix->xResolution() == static_cast<uint16_t>(m_xResolution)) {
                m_sink.setHalftone(matrix);
                break;
            }
        }
    }
}

// ---- Pages ----

uint16_t GPostScript::visitPageStart(GPageStart* object)
{
    if (const uint16_t status = GPdlGenerator::visitPageStart(object); status != 0) return status;
    startPageGraphicState();
    GState* page = stateComposite(eAttr_PageState);

    // Has to run before the header is written, since these setters supply the first page's values
    // for it.
    readPageSettings(page);
    // Must precede the increment below: the selection tests for a page count of 0 to recognise the
    // first page.
    writeColorSmart(stateComposite(eAttr_DocumentState));
    ++m_pageCount;

    if (m_headerPending != 0) {
        if (m_passThroughMode == 0) {
            // The default of -1 stands for no setting and leaves the writer's print area choice
            // alone, while 0 and above switch it off or on explicitly.
            const int32_t edge = SettingNumber(SettingEntry(page, eAttr_EdgeToEdge)).value_or(-1);
            if (edge >= 0) m_writer->setExtendedPrintArea(edge != 0 ? 1 : 0);
            const std::optional<int32_t> ctrlD =
                SettingNumber(SettingEntry(stateComposite(eAttr_DocumentState), eAttr_PostScriptCtrlDBefore));
            (void)m_writer->writeHeader(ctrlD.value_or(0) == 1 ? 1 : 0);
            // The mode is assigned directly instead of through setCoordinateMode, so no operators
            // are written for it. A pass-through job starts in points, because the application's
            // PostScript expects the default space.
            m_coordinateMode = eCoordinate_Device;
        } else {
            m_coordinateMode = eCoordinate_Points;
        }
        m_headerPending = 0;
        clearFontJobState();
    }
    // Comes after the header block, so on the first page the header precedes the page's own setup.
    if (m_passThroughMode == 0) (void)m_writer->beginPage();

    if (page != nullptr) page->markAllUnchanged();
    enterPage();
    // The page is drawn in device dots: without a transform of its own it
    // still needs the matrix of dots, or its figures would land in points.
    if (m_passThroughMode == 0) {
        auto* transform = page != nullptr
            ? dynamic_cast<GTransformAttribute*>(page->findByClassID(ClassID::GTransformAttribute))
            : nullptr;
        if (transform != nullptr)
            (void)visitTransformAttribute(transform);
        else
            (void)m_writer->resetMatrix();
    }
    return takePendingError();
}

// A further page on an open sheet draws from the page setup's state, as a
// page of its own does; its transform follows in its own state.
uint16_t GPostScript::visitCellStart(GCellStart*)
{
    startPageGraphicState();
    GState* page = stateComposite(eAttr_PageState);
    if (m_passThroughMode == 0) {
        // Application PostScript may have left the output in points. Switching back first writes
        // the matching restore before the cell begins and the matrix is set.
        setCoordinateMode(eCoordinate_Device);
        (void)m_writer->beginCell();
        (void)m_writer->resetMatrix();
    }
    if (page != nullptr) page->markAllUnchanged();
    return takePendingError();
}

void GPostScript::readPageSettings(GState* page)
{
    PSLIB& writer = *m_writer;
    if (m_passThroughMode == 0) {
        // A page count above 1 overrides the document's copies and turns collation off. A count of
        // 1, 0 or none leaves what the document set.
        const int32_t copies = SettingNumber(SettingEntry(page, eAttr_PageCopies)).value_or(0);
        if (copies > 1) {
            writer.setNumCopies(static_cast<int16_t>(copies));
            writer.setCollate(0);
        }
        writer.setOrientation(orientationIndex(SettingNumber(SettingEntry(page, eAttr_Orientation))));
        const MPersistentObject* source = SettingEntry(page, eAttr_PaperSource);
        // The tray is passed on only when it differs from the last one seen, so consecutive pages
        // from one tray do not select it again.
        if (const std::optional<int32_t> tray = SettingNumber(source); tray && *tray != m_currentTray) {
            m_currentTray = static_cast<int16_t>(*tray);
            // The table lookup needs a probe with key 0. A copy is changed for that purpose,
            // because setting the key on the original would alter the page's own setting.
            std::unique_ptr<MPersistentObject> probe(source->copy());
            probe->setKey(0);
            const MPersistentObject* mapped =
                associatedValue(SettingEntry(configuration(), eAttr_TraySourceCode), probe.get());
            if (const std::optional<int32_t> value = SettingNumber(mapped)) {
                // Only the low byte counts. A mapped value of 0xFD becomes position 3 with manual
                // feed on, and a value of 4 becomes position 4 with manual feed off. For 0xFE and
                // 0xFF neither setter is called, so the writer keeps what it had.
                auto code = static_cast<uint8_t>(*value & 0xFF);
                int32_t manual = 0;
                if (code == kManualFeedTray) {
                    code = kManualFeedPosition;
                    manual = 1;
                }
                if (code != kPrinterChoosesTray && code != kAnyTray) {
                    writer.setManualFeed(manual);
                    writer.setMediaPosition(code);
                }
            }
        }
    }
    int16_t width = kLetterWidthPoints;
    int16_t height = kLetterHeightPoints;
    auto* media = dynamic_cast<GMedia*>(SettingEntry(page, eAttr_PageMedia));
    // Requires the exact class, so an object of a derived class falls back to Letter size like a
    // missing medium.
    if (media != nullptr && media->isA() == ClassID::GMedia) {
        // Borrowed from the page state, not owned. setCoordinateMode needs it for the origin and
        // paper height, and page end clears it.
        m_pageMedia = media;
        width = pointsOf(media->paperSize().x(), media->xResolution());
        height = pointsOf(media->paperSize().y(), media->yResolution());
        const RWCString& type = media->thirdName();
        // The type is remembered in pass-through mode too, though the writer is told of it only
        // outside that mode.
        if (!type.isNull() && type != m_currentMediaType) {
            if (m_passThroughMode == 0) writer.setMediaType(type.data());
            m_currentMediaType = type;
        }
    }
    if (m_passThroughMode == 0) writer.setPageSize(width, height);
}

void GPostScript::writeColorSmart(GState* document)
{
    if (document == nullptr || (m_colorOutput != 0 && m_colorOutput != 1)) return;
    const auto* settings = dynamic_cast<const GColorSmartAttribute*>(SettingEntry(document, eAttr_ColorSmart));
    if (settings == nullptr) return;
    const int32_t select = SettingNumber(SettingEntry(document, eAttr_ColorSmartMode)).value_or(0);
    // With the value 9, the first page keeps the settings found above and the second and later
    // pages take those of key 208; with 10 it is the reverse. If the chosen entry is missing, the
    // settings found above stay in use.
    if ((select == kColorSmartFirstPage && m_pageCount == 0) || (select == kColorSmartLaterPages && m_pageCount > 0)) {
        if (const auto* chosen =
                dynamic_cast<const GColorSmartAttribute*>(SettingEntry(document, eAttr_ColorSmartSettings)))
            settings = chosen;
    }
    const GCountedPtr held(configuration());
    std::array<std::string, 6> lines;
    size_t n = 0;
    // Fills the lines in pairs, colour map before halftone, at index 2 * kind + setting; kind 1's
    // halftone lands at index 3. The writer receives them by position, so the loop order must not
    // change.
    for (int kind = 0; kind < 3; ++kind) {
        for (int setting = 0; setting < 2; ++setting) {
            // Starts at 0 so that the table lookup has a defined value even if getSetting does not
            // store one.
            uint8_t value = 0;
            (void)settings->getSetting(kind, setting, value);
            const int32_t table = setting == 0 ? eAttr_ColorSmartColorMapTable : eAttr_ColorSmartHalftoneTable;
            lines[n++] = LookupMappedString(table, held, value).data();
        }
    }
    m_writer->setColorSmart(lines);
}

uint16_t GPostScript::visitPageEnd(GPageEnd*)
{
    enterDocument();
    // Runs before endPage, so anything it writes still falls inside the page.
    redefineType3PageFonts();
    if (m_passThroughMode == 0) {
        (void)m_writer->endPage();
        (void)m_writer->flush();
    }
    clearPathFlags();
    // The medium belongs to the page state, so the pointer must not outlive the page. Until the
    // next page start, coordinate changes use a zero origin and height.
    m_pageMedia = nullptr;
    return takePendingError();
}

// ---- Job end and abort ----

void GPostScript::endJob()
{
    // Releasing the fonts comes first so that anything it writes stands ahead of the trailer.
    releaseFonts();
    if (m_passThroughMode == 0) {
        const std::optional<int32_t> ctrlD =
            SettingNumber(SettingEntry(stateComposite(eAttr_DocumentState), eAttr_PostScriptCtrlDAfter));
        (void)m_writer->writeTrailer(ctrlD.value_or(0) == 1 ? 1 : 0);
    }
    clearFontJobState();
    (void)m_writer->flush();
}

// Differs from endJob in writing no trailer; what the writer already holds is still flushed.
void GPostScript::abandonJob()
{
    releaseFonts();
    clearFontJobState();
    (void)m_writer->flush();
}

uint16_t GPostScript::visitDocumentEnd(GDocumentEnd* object)
{
    const uint16_t status = GPdlGenerator::visitDocumentEnd(object);
    // Set after the base has finished the job, so that no coordinate space carries over into the
    // next one.
    m_coordinateMode = eCoordinate_None;
    return status;
}

// ---- Application PostScript ----

// Application PostScript for this generator: unquoted straight to the
// channel in pass-through mode, otherwise through the writer.
uint16_t GPostScript::visitPassThroughCommand(GPassThroughCommand* object)
{
    // A command meant for another generator's language is skipped and counts as success.
    if (object == nullptr || object->generatorClassID() != ClassID::GPostScript) return 0;
    // Application code may define fonts with the generator's procedures, so both sets go out
    // before it if either is missing. In pass-through mode they come with a header download
    // instead.
    if (m_passThroughMode == 0 && (m_type3ProcsSent == 0 || m_type42ProcsSent == 0)) writeFontProcsetsFor(false);
    // The order matters: the change to points is written first, and the flush that follows pushes
    // buffered text out before the application's bytes go straight to the channel. Without the
    // flush those bytes could overtake it.
    setCoordinateMode(eCoordinate_Points);
    (void)m_writer->flush();
    if (m_passThroughMode != 0) {
        GOutputChannel* channel = outputChannel();
        if (m_sink.outputEnabled() && channel != nullptr) {
            uint32_t written = 0;
            const uint16_t status = channel->write(object->data(), object->length(), written);
            if (status != 0) {
                // Recording the failure in the sink lets takePendingError report it in the usual
                // way and stops later output.
                m_sink.fail(status);
                return takePendingError();
            }
        }
        // The raw bytes can change colour, font or matrix unseen by the generator, so the recorded
        // graphic state is emptied instead of being taken as still in force.
        if (GState* graphic = stateComposite(eAttr_GraphicState)) graphic->clear();
        return takePendingError();
    }
    (void)m_writer->writePassThrough(object->data(), object->length());
    return takePendingError();
}

uint16_t GPostScript::visitDownloadHeaderCommand(GDownloadHeaderCommand* object)
{
    if (object != nullptr && object->headerIndex() == kHeaderProcsetAgain) {
        (void)m_writer->writeProcset(2);
        // A stored form follows, drawn relative to the matrix each placing
        // sets: the page's matrix of dots, written when the page began, is
        // not written again inside it.
        if (GState* graphic = stateComposite(eAttr_GraphicState))
            if (auto* transform = dynamic_cast<GAttribute*>(graphic->findByClassID(ClassID::GTransformAttribute)))
                transform->setChanged(0);
        return 0;
    }
    (void)m_writer->writeProcset(0);
    // Only in pass-through mode, where no header was written at page start, are the font
    // procedures and encodings added behind the procset. The flags keep a second download from
    // repeating them.
    if (m_passThroughMode != 0 && (m_type3ProcsSent == 0 || m_type42ProcsSent == 0)) writeFontProcsetsFor(true);
    return 0;
}

// The Type 3 and Type 42 procedure sets in the main procset's dictionary,
// for application PostScript that defines fonts the way the generator does;
// a header download brings the encoding vectors too.
void GPostScript::writeFontProcsetsFor(bool header)
{
    std::string name;
    (void)m_writer->procsetName(0, name);
    // The begin and the end below bracket the definitions, so they land in the main procset's
    // dictionary and the dictionary stack is left as it was found.
    std::string text = name + " begin\r\n";
    text += PSFontProcsets::type3();
    text += PSFontProcsets::type42();
    if (header)
        for (int32_t vector = 0; vector < PSEncodings::kVectorCount; ++vector)
            text += PSEncodings::definition(vector);
    text += "\r\n end\r\n";
    (void)m_writer->write(text);
    m_type3ProcsSent = 1;
    m_type42ProcsSent = 1;
}

// ---- Coordinate systems ----

void GPostScript::setCoordinateMode(int32_t mode)
{
    // Asking for the current mode writes nothing, so callers may ask before each piece of drawing.
    // Changes other than the three handled below, such as from none to device, just record the new
    // mode.
    if (mode == m_coordinateMode) return;
    PSLIB& writer = *m_writer;
    const GPoint origin = m_pageMedia != nullptr ? m_pageMedia->printableOrigin() : GPoint();
    const int32_t paperHeight = m_pageMedia != nullptr ? m_pageMedia->paperSize().y() : 0;
    // Undoes the move to points in reverse order: the dictionary opened first, then either
    // grestore or the inverse scale followed by the inverse translation. The two branches have to
    // be changed together, or the matrix drifts with each round trip.
    if (mode == eCoordinate_Device && m_coordinateMode == eCoordinate_Points) {
        if (m_passThroughMode != 0) (void)writer.beginProcsetDict(0);
        if (m_restoreByGsave != 0) {
            (void)writer.grestore();
        } else if (m_passThroughMode != 2 && m_originShift == 1) {
            (void)writer.scale(72.0f / static_cast<float>(m_xResolution), -72.0f / static_cast<float>(m_yResolution));
            (void)writer.translate(origin.x(), origin.y() - paperHeight);
        }
    } else if (mode == eCoordinate_Points && m_coordinateMode == eCoordinate_None) {
        // Turns the origin shift on; the matrix steps in the other two branches are written only
        // while it is 1.
        m_originShift = 1;
    } else if (mode == eCoordinate_Points && m_coordinateMode == eCoordinate_Device) {
        // The gsave keeps matrix and clip for the later grestore, so it must come before both are
        // altered. Clearing the clip then frees the application from the generator's current clip.
        if (m_restoreByGsave != 0) {
            (void)writer.gsave();
            (void)writer.initClip();
        }
        // At 600 dots per inch, with printable origin (100, 100) and paper height 6600, this
        // writes a translation by (-100, 6500) and a scale of about (8.333, -8.333). Zero then
        // lies at the paper's lower left corner with y upwards. The way back scales by (0.12,
        // -0.12) and translates by (100, -6500).
        if (m_passThroughMode != 2 && m_originShift == 1) {
            (void)writer.translate(-origin.x(), paperHeight - origin.y());
            (void)writer.scale(
                static_cast<float>(m_xResolution) * kOneOver72, -static_cast<float>(m_yResolution) * kOneOver72);
        }
        // Closed last, because the operators above are written while the procset dictionary is
        // still open.
        if (m_passThroughMode != 0) (void)writer.endProcsetDict(0);
    }
    m_coordinateMode = mode;
}

// ---- Stored form ----

template <class Sink>
void GPostScript::saveFields(Sink& sink) const
{
    // The order written here is the stored format, and restoreFields has to read the same fields
    // in the same order.
    sink << version() << m_storedOption;
    saveOutputFields<int16_t>(sink, m_xResolution, m_yResolution, m_colorOutput);
}

template <class Source>
void GPostScript::restoreFields(Source& source)
{
    // When readVersion fails, nothing further is read and the fields keep their present values.
    if (!readVersion(source)) return;
    prepareFonts();
    (void)restoreOutputFields<int16_t>(source, m_storedOption, m_xResolution, m_yResolution, m_colorOutput);
}

// These instantiations match the extern template declarations in the header. They belong in this
// file because the bodies of saveFields and restoreFields are visible only here.
template class MPersistentClass<GPostScript, GPdlGenerator, ClassID::GPostScript>;
template class PdlGeneratorClass<GPostScript, ClassID::GPostScript, &GVisitor::visitPostScript,
    GPostScriptDownloadedFontList, GPostScriptFontIDAllocator>;
