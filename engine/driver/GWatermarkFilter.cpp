/*
 * Adds a watermark to a document's command stream as the commands pass through processCommand. The
 * document start fixes the job context, reads the settings and picks the mode; each page start
 * counts the page and, on a page to be marked, copies its medium; the page end then builds the
 * drawing command and returns it in a list ahead of itself. The mode, page count, media and font
 * handle carry this state between calls, so the commands have to arrive in document order. A
 * document end or job abort lets go of the font and media.
 */
#include "engine/attributes/SettingReader.h"
#include "engine/driver/GWatermarkFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/driver/GJobContext.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/StringConversion.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GWatermarkFilter);

constexpr int32_t kWatermarkBold = 700;
// A shade of 255 would leave the lighter components white; this one stays visible.
constexpr int32_t kPalestShade = 232;

RWWString watermarkText(const MPersistentObject* group, int32_t key)
{
    RWWString wide;
    if (const RWCString* text = SettingTextIn(group, key)) (void)NarrowToWide(*text, wide);
    return wide;
}

// A missing setting reads as 0, so an absent style means plain and an absent colour means black
// before shading.
int32_t watermarkNumber(const MPersistentObject* group, int32_t key)
{
    return PageFilter::number(group, key).value_or(0);
}

}  // namespace

GWatermarkFilter::GWatermarkFilter(
    const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, 2)
{ }

// The page count, job context, media, watermark command and font handle start from their defaults,
// so a copy never releases a font that the original holds.
GWatermarkFilter::GWatermarkFilter(const GWatermarkFilter& other)
    : MPersistentClass(other), m_mode(other.m_mode), m_active(other.m_active), m_description(other.m_description)
{ }

MHandle<GCommand> GWatermarkFilter::processCommand(const MHandle<GCommand>& command)
{
    switch (command->isA()) {
    case ClassID::GDocumentStart:
    case ClassID::GDocumentEnd:
    case ClassID::GManualDuplexFirstHalf:
        // A nonzero status replaces the command by an error command that carries both the status
        // and the command.
        if (const uint16_t status = command->accept(this); status != 0)
            return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));
        return command;
    case ClassID::GJobAbort:
        // An aborted job ends here as much as a finished one.
        endDocument();
        return command;
    case ClassID::GPageStart:
    case ClassID::GPageComposite:
        startPage(*command);
        return command;
    case ClassID::GPageEnd:
        return endPage(command);
    default:
        return command;
    }
}

uint16_t GWatermarkFilter::visitDocumentStart(GDocumentStart* command)
{
    m_pageCount = 0;
    // The context has to be set before configure runs: without one configure leaves the mode off,
    // and shadeColor asks it about gray.
    m_jobContext = command != nullptr ? command->jobContext() : nullptr;
    const MPersistentObject* state = command != nullptr ? command->state() : nullptr;
    configure(state != nullptr ? state->findByKey(eAttr_WatermarkChoice) : nullptr);
    if (m_mode == eMode_Off) disable();
    return 0;
}

uint16_t GWatermarkFilter::visitDocumentEnd(GDocumentEnd*)
{
    endDocument();
    return 0;
}

uint16_t GWatermarkFilter::visitJobAbort(GJobAbort*)
{
    endDocument();
    return 0;
}

// Only whether a component is zero matters, not how strong it is. Red (255, 0, 0) with shade 200
// gives (255, 200, 200), yellow (255, 255, 0) with shade 255 gives (255, 255, 232), and (10, 200,
// 30) has three nonzero components and so becomes gray.
void GWatermarkFilter::shadeColor(int32_t shade, int32_t& red, int32_t& green, int32_t& blue) const
{
    const bool gray = m_jobContext != nullptr && m_jobContext->monochromeSwitch() != 0;
    const bool r = red != 0;
    const bool g = green != 0;
    const bool b = blue != 0;
    if (gray || (r == g && g == b)) {
        red = green = blue = shade;
        return;
    }
    // A colour's own components stay full; the others take the shade.
    const int32_t v = shade == 255 ? kPalestShade : shade;
    red = r ? 255 : v;
    green = g ? 255 : v;
    blue = b ? 255 : v;
}

void GWatermarkFilter::configure(const MPersistentObject* group)
{
    m_mode = eMode_Off;
    m_active = 0;
    m_watermarkCommand = MHandle<GCommand>();
    if (m_jobContext == nullptr) return;
    // An empty optional equals neither 0 nor 1, so a missing page setting leaves the mode off, as
    // does any other number.
    const std::optional<int16_t> pages = PageFilter::number(group, eAttr_WatermarkPages);
    if (pages == 0) m_mode = eMode_EveryPage;
    if (pages == 1) m_mode = eMode_FirstPage;
    if (m_mode == eMode_Off) return;
    // An empty optional also differs from 0, so a missing kind turns the watermark off as well.
    if (PageFilter::number(group, eAttr_WatermarkKind) != 0) {
        m_mode = eMode_Off;
        return;
    }
    m_active = 1;
    readWatermarkSettings(group);
}

void GWatermarkFilter::readWatermarkSettings(const MPersistentObject* group)
{
    // Filled apart and assigned whole at the end, so nothing of the previous document's
    // description survives. The height is left to prepareWatermark, which knows the page's
    // resolution.
    WatermarkDescription d;
    d.text = watermarkText(group, eAttr_WatermarkText);
    d.textLength = static_cast<int32_t>(d.text.length());
    d.faceName = watermarkText(group, eAttr_WatermarkFont);
    d.charSet = watermarkNumber(group, eAttr_WatermarkCharSet);
    // The style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strike-out. A style of 5 gives
    // weight 700 and underline, with italic and strike-out 0.
    const int32_t style = watermarkNumber(group, eAttr_WatermarkFontStyle);
    d.weight = (style & 1) != 0 ? kWatermarkBold : 0;
    d.italic = (style >> 1) & 1;
    d.underline = (style >> 2) & 1;
    d.strikeOut = (style >> 3) & 1;
    d.width = watermarkNumber(group, eAttr_WatermarkValue392);
    d.size = static_cast<int16_t>(watermarkNumber(group, eAttr_WatermarkValue390));
    d.value393 = watermarkNumber(group, eAttr_WatermarkValue393);
    d.value394 = watermarkNumber(group, eAttr_WatermarkValue394);
    d.value396 = watermarkNumber(group, eAttr_WatermarkValue396);
    d.value397 = watermarkNumber(group, eAttr_WatermarkValue397);
    d.shade = static_cast<int16_t>(watermarkNumber(group, eAttr_WatermarkShade));
    int32_t red = watermarkNumber(group, eAttr_WatermarkRed);
    int32_t green = watermarkNumber(group, eAttr_WatermarkGreen);
    int32_t blue = watermarkNumber(group, eAttr_WatermarkBlue);
    shadeColor(d.shade, red, green, blue);
    // The casts keep only the low eight bits, so the shade has to lie between 0 and 255.
    d.color = GRGBColor(static_cast<uint8_t>(red), static_cast<uint8_t>(green), static_cast<uint8_t>(blue), 255);
    m_description = d;
}

void GWatermarkFilter::prepareWatermark()
{
    m_watermarkCommand = MHandle<GCommand>();
    // A page without a medium has no resolution or size to draw on.
    if (m_active == 0 || m_jobContext == nullptr || !m_currentMedia) return;
    if (m_fontHandle == 0) {
        // Size 48 at a resolution of 600 gives 600 * 48 / -72 = -400. Multiplying first keeps the
        // integer division from losing the fraction early.
        m_description.height = int32_t {m_currentMedia->xResolution()} * m_description.size / -72;
        m_fontHandle = m_jobContext->createWatermarkFont(m_description, m_currentMedia->paperSize());
    }
    if (m_fontHandle == 0) return;
    m_watermarkCommand = MHandle<GCommand>(m_jobContext->makeWatermarkCommand(
        m_description.text, m_fontHandle, m_description.color, *m_currentMedia, m_description.charSet));
    // The font is needed only while the command is made, so it goes back to the context at once.
    m_jobContext->releaseWatermarkFont(&m_fontHandle);
}

void GWatermarkFilter::finishWatermark()
{
    m_watermarkCommand = MHandle<GCommand>();
    if (m_active != 0 && m_jobContext != nullptr && m_fontHandle != 0)
        m_jobContext->releaseWatermarkFont(&m_fontHandle);
    // Cleared even when nothing was released, so a later document never starts with a stale
    // handle.
    m_fontHandle = 0;
}

void GWatermarkFilter::endDocument()
{
    finishWatermark();
    m_currentMedia = MHandle<GMedia>();
    m_nextMedia = MHandle<GMedia>();
}

bool GWatermarkFilter::marksThisPage() const
{
    return m_mode == eMode_EveryPage || (m_mode == eMode_FirstPage && m_pageCount == 1);
}

void GWatermarkFilter::startPage(const GCommand& pageStart)
{
    // Counted before the test, so the first page has number 1, which marksThisPage compares with.
    ++m_pageCount;
    if (!marksThisPage()) return;
    const MPersistentObject* state = pageStart.state();
    if (state == nullptr) return;
    const GMedia* media = PageFilter::media(state, eAttr_PageMedia);
    // Copied because the medium belongs to the page's state tree, while the page end needs it
    // after this command has gone on.
    m_nextMedia = MHandle<GMedia>(media != nullptr ? new GMedia(*media) : nullptr);
    if (!m_currentMedia && media != nullptr) m_currentMedia = MHandle<GMedia>(new GMedia(*media));
}

MHandle<GCommand> GWatermarkFilter::endPage(const MHandle<GCommand>& pageEnd)
{
    if (marksThisPage()) {
        // The medium noted at this page's start takes over now. If the start brought no medium,
        // the handle is empty and prepareWatermark makes nothing, so the page passes unmarked.
        m_currentMedia = std::move(m_nextMedia);
        m_nextMedia = MHandle<GMedia>();
        if (!m_watermarkCommand) prepareWatermark();
    }
    if (!m_watermarkCommand) return pageEnd;
    auto* list = new GCommandComposite(0);
    list->insert(m_watermarkCommand.get());
    list->insert(pageEnd.get());
    // Cleared so that the next page builds its own. In first-page mode a command left here would
    // also land on page 2, because the test above looks only at the handle.
    m_watermarkCommand = MHandle<GCommand>();
    return MHandle<GCommand>(list);
}

template <class Sink>
void GWatermarkFilter::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GWatermarkFilter::restoreFields(Source& source)
{
    // A refused version leaves the fields as they are. Otherwise the document state starts over,
    // since the stream holds nothing but the version.
    if (!readVersion(source)) return;
    m_pageCount = 0;
    m_mode = eMode_Off;
    m_active = 0;
    m_watermarkCommand = MHandle<GCommand>();
    m_fontHandle = 0;
}

// Instantiated here, where the bodies of saveFields and restoreFields are visible; the header's
// extern declaration refers to this one.
template class MPersistentClass<GWatermarkFilter, GPeripheral, ClassID::GWatermarkFilter>;
