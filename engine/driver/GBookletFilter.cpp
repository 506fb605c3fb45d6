/*
 * Holds back a document, puts its pages into booklet order and runs them through an inner two-up
 * filter. The document start decides whether to spool and rewrites the state, page starts and ends
 * collect pages in m_spool, and closeDocument pads, orders and imposes them at the document end or
 * at the first-half marker. A non-null replay list is the sign that spooling is under way.
 * dropSpool is the shared way out for failures, resets and aborts, and clears what belongs to one
 * document.
 */
#include "engine/driver/GBookletFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GMedia.h"
#include "engine/driver/GJobContext.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GBookletFilter);

constexpr int32_t kBookletCapabilities = 62;
// The duplex values: 2 binds at the long edge, 1 at the short edge.
constexpr int16_t kLongEdgeBinding = 2;
constexpr int16_t kShortEdgeBinding = 1;

// A GNullCommand is treated like a bracket, so it goes through accept instead of being kept with
// the page content.
bool isBookletBracket(RWClassID id) { return PageSpool::isBracket(id) || id == ClassID::GNullCommand; }

// The sheet the booklet prints on: the booklet paper turned to the
// document's orientation, named as the page medium.
GMedia* bookletSheet(const GMedia& paper, const GMedia& pageMedia, int32_t orientation)
{
    GMedia* sheet = nullptr;
    const int32_t rotation = paper.rotation();
    // Three cases: the same rotation takes a plain copy, half a turn keeps the measures, and a
    // quarter turn swaps x and y. Rotation 270 with orientation 90 differs by 180 and keeps them;
    // rotation 0 with orientation 90 gives -90, which is not 0, and swaps them.
    if (rotation == orientation) {
        sheet = new GMedia(paper);
    } else if ((rotation - orientation) % 180 == 0) {
        sheet = new GMedia("", paper.paperSize(), paper.printableSize(), paper.printableOrigin(), rotation,
            paper.mediaCode(), paper.xResolution(), paper.yResolution(), eAttr_PageMedia, 0, "", "");
    } else {
        const auto swapped = [](const GPoint& p) { return GPoint(p.y(), p.x()); };
        sheet =
            new GMedia("", swapped(paper.paperSize()), swapped(paper.printableSize()), swapped(paper.printableOrigin()),
                rotation, paper.mediaCode(), paper.xResolution(), paper.yResolution(), eAttr_PageMedia, 0, "", "");
    }
    sheet->setThirdName(pageMedia.thirdName().data());
    // Needed for the plain copy, which was not given the page medium's key when it was made.
    sheet->setKey(eAttr_PageMedia);
    return sheet;
}

}  // namespace

bool GBookletFilter::isEquivalent(const MPersistentObject* other) const
{
    return dynamic_cast<const GBookletFilter*>(other) != nullptr && GPeripheral::isEquivalent(other);
}

MHandle<GCommand> GBookletFilter::processCommand(const MHandle<GCommand>& command)
{
    const RWClassID id = command->isA();
    if (isEnabled() && m_spool.replayList() != nullptr && !isBookletBracket(id)) {
        // The spool gets dropSpool as a callback because the filter holds handles of its own that
        // the spool cannot release.
        return m_spool.keep(command, [this] { dropSpool(); });
    }
    // The marker flag lasts for one document and is set before accept runs, so the end after a
    // marker passes without closing the document twice.
    if (id == ClassID::GDocumentStart) m_markerSeen = false;
    if (id == ClassID::GManualDuplexFirstHalf) m_markerSeen = true;
    // The whole document went on at the marker.
    if (id == ClassID::GDocumentEnd && m_markerSeen) return command;
    // Read before accept, since a document start begins the spooling inside it. Together with the
    // second look below, it tells whether the command belongs to a spooled document at either
    // moment.
    const bool spooling = m_spool.replayList() != nullptr;
    const uint16_t status = command->accept(this);
    if (status != 0) return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));
    if (!isEnabled() || id == ClassID::GJobAbort || !(spooling || m_spool.replayList() != nullptr)) return command;
    // Only these two commands send the spooled pages on; the other spooled ones are answered with
    // a GNoCommand, as they go out later in the replay.
    if (id == ClassID::GDocumentEnd || id == ClassID::GManualDuplexFirstHalf) return m_spool.replayAt(command, false);
    return MHandle<GCommand>(new GNoCommand(0));
}

void GBookletFilter::reset()
{
    dropSpool();
    GPeripheral::reset();
}

GScaleFactors GBookletFilter::scaleFactors(MPersistentObject*, GState* pageState, int32_t page, int32_t* mode)
{
    // A successful call leaves the mode at 3, so a further call with the same mode gets zeros and
    // the factors are not applied twice. The saved state exists only after a document start that
    // turned the booklet on.
    if (mode == nullptr || *mode == 3 || !m_savedDocumentState) return {0.0f, 0.0f};
    const GScaleFactors factors = innerNupFilter().scaleFactors(m_savedDocumentState.get(), pageState, page, mode);
    *mode = 3;
    return factors;
}

uint16_t GBookletFilter::visitDocumentStart(GDocumentStart* command)
{
    (void)GPeripheral::visitDocumentStart(command);
    const MPersistentObject* state = command != nullptr ? command->state() : nullptr;
    if (state == nullptr) return 0;
    GJobContext* context = command->jobContext();
    // A missing setting counts as 0, which is off. In the test below startDocument comes last, so
    // the spool is started only when the other conditions allow a booklet.
    const int16_t booklet = PageFilter::number(state, eAttr_Booklet).value_or(0);
    // Without a job context there is nowhere to spool.
    if (booklet == 0 || context == nullptr || context->postScriptOption() != 0 || !m_spool.startDocument(command)) {
        dropSpool();
        disable();
        return 0;
    }
    enable();
    m_booklet = booklet;
    if (booklet > 0) m_capabilityValue = kBookletCapabilities;
    m_innermostFirst = PageFilter::number(state, eAttr_BookletOption288).value_or(0);
    // A page state left from an earlier document must not be used to pad this one.
    m_firstPageState.release();

    // A copy of the state is rewritten, so that other holders keep theirs.
    MPersistentObject* rewritten = state->deepCopy();
    // Asks the inner filter for two pages on each sheet side. closeDocument removes these settings
    // again once the pages are imposed.
    auto* nup = new GAttributeComposite(eAttr_NupSettings);
    nup->insert(new GValueAttribute(2, eAttr_PagesPerSheet));
    nup->insert(new GValueAttribute(0, eAttr_NupOption268));
    nup->insert(new GValueAttribute(0, eAttr_NupOption267));
    rewritten->insert(nup);
    rewritten->insert(new GValueAttribute(kLongEdgeBinding, eAttr_Duplex));
    // Both pointers lead into the rewritten tree. The sheet is built completely before the insert,
    // which may replace the page medium it was built from. If either medium is missing, the page
    // medium stays.
    const GMedia* pageMedia = PageFilter::media(rewritten, eAttr_PageMedia);
    const GMedia* paper = PageFilter::media(rewritten, eAttr_BookletMedia);
    if (pageMedia != nullptr && paper != nullptr)
        rewritten->insert(
            bookletSheet(*paper, *pageMedia, PageFilter::number(rewritten, eAttr_Orientation).value_or(0)));
    // scaleFactors works from this separate copy, so later changes to the command's state do not
    // reach it.
    m_savedDocumentState = MHandle<MPersistentObject>(rewritten->deepCopy());
    command->setState(rewritten);
    return 0;
}

uint16_t GBookletFilter::visitDocumentEnd(GDocumentEnd* command)
{
    (void)GPeripheral::visitDocumentEnd(command);
    return closeDocument(command);
}

// The marker closes the document just as its end does, with the marker itself as the last command
// of the list.
uint16_t GBookletFilter::visitManualDuplexFirstHalf(GManualDuplexFirstHalf* command) { return closeDocument(command); }

uint16_t GBookletFilter::visitPageStart(GPageStart* command)
{
    (void)GPeripheral::visitPageStart(command);
    if (m_spool.replayList() == nullptr) return 0;
    // The first page's state is kept for the blank pages that pad the document. The test has to
    // come before countPage, which ends the count of 0.
    if (m_spool.pageCount() == 0 && command->state() != nullptr)
        m_firstPageState = MHandle<MPersistentObject>(command->state()->deepCopy());
    m_spool.countPage();
    const uint16_t status = m_spool.startPage(command);
    if (status != 0) dropSpool();
    return status;
}

uint16_t GBookletFilter::visitPageEnd(GPageEnd* command)
{
    (void)GPeripheral::visitPageEnd(command);
    if (m_spool.replayList() == nullptr) return 0;
    const uint16_t status = m_spool.endPage(command);
    // A failed page end may leave the spool still holding its list; the filter's own handles are
    // dropped only when that list is gone.
    if (status != 0 && m_spool.replayList() == nullptr) dropSpool();
    return status;
}

uint16_t GBookletFilter::visitJobAbort(GJobAbort* command)
{
    dropSpool();
    return GPeripheral::visitJobAbort(command);
}

// Gives the 1-based page order from the outer sheet inwards, two pages for a sheet side and four
// for a sheet. Eight pages give 1 8, 7 2, 3 6, 5 4 when booklet is 2, and 8 1, 2 7, 6 3, 4 5
// otherwise; the two differ in which page of each pair comes first.
std::vector<uint32_t> GBookletFilter::outermostFirst(uint32_t pages, int16_t booklet)
{
    std::vector<uint32_t> order;
    // closeDocument pads to a multiple of four, so from there only an empty document is this
    // short.
    if (pages < 4) return order;
    for (uint32_t i = 0; i < pages / 2; ++i) {
        const uint32_t front = i + 1;
        const uint32_t back = pages - i;
        const bool frontFirst = booklet == 2 ? i % 2 == 0 : i % 2 == 1;
        order.push_back(frontFirst ? front : back);
        order.push_back(frontFirst ? back : front);
    }
    return order;
}

// Gives the same sheets as outermostFirst but starts with the middle one. Eight pages give 3 6, 5
// 4, 1 8, 7 2 when booklet is 2, and 6 3, 4 5, 8 1, 2 7 otherwise. The page count must be a
// multiple of four, or the remaining pages would be left out.
std::vector<uint32_t> GBookletFilter::innermostFirst(uint32_t pages, int16_t booklet)
{
    std::vector<uint32_t> order;
    if (pages < 4) return order;
    // The two counters start at the middle of the document and move apart; with eight pages they
    // begin at 5 and 4, and each sheet takes two steps of both.
    uint32_t forward = pages / 2 + 1;
    uint32_t backward = pages / 2;
    for (uint32_t step = 0; step < pages / 4; ++step) {
        const uint32_t q = forward++;
        const uint32_t r = backward--;
        const uint32_t s = forward++;
        const uint32_t p = backward--;
        if (booklet == 2)
            order.insert(order.end(), {p, s, q, r});
        else
            order.insert(order.end(), {s, p, r, q});
    }
    return order;
}

GNupFilter& GBookletFilter::innerNupFilter()
{
    // Made on first use and released at the end of each document, so the filter is built with the
    // current job context. It must not be first asked for after forgetJobContext.
    if (!m_nupFilter)
        m_nupFilter = MHandle<GNupFilter>(
            new GNupFilter("Booklet::NupFilter", new GState, new GConfiguration, 1101, m_spool.jobContext()));
    return *m_nupFilter;
}

uint16_t GBookletFilter::closeDocument(GCommand* closing)
{
    GCommandComposite* replay = m_spool.replayList();
    // Nothing is spooled, so there is nothing to impose, and the closing command passes with
    // status 0.
    if (replay == nullptr) return 0;
    if (const uint16_t status = m_spool.checkPages()) return status;
    auto& pages = m_spool.pages();
    // A folded sheet holds four pages, so five pages get three blanks to make eight. An empty
    // document gets none.
    while (!pages.empty() && pages.size() % 4 != 0) {
        auto* blank = new GCommandComposite(0);
        // Each blank gets its own copy of the first page's state, or none when that page had no
        // state.
        blank->insert(new GPageStart(m_firstPageState ? m_firstPageState->deepCopy() : nullptr, 0));
        blank->insert(new GPageEnd(0));
        pages.emplace_back(blank);
        m_spool.countPage();
    }
    m_firstPageState.release();
    const auto count = static_cast<uint32_t>(pages.size());
    // The orders count pages from 1, hence the index page - 1.
    for (const uint32_t page :
        m_innermostFirst == 1 ? innermostFirst(count, m_booklet) : outermostFirst(count, m_booklet))
        replay->insert(pages[page - 1].get());
    pages.clear();
    // The pages come first, then what insertHeld adds, and the closing command last, so the inner
    // filter meets the end after all the pages.
    m_spool.insertHeld(*replay);
    replay->insert(closing);

    // Apart from an error, the result is not used further: the code goes on with the replay list
    // itself, and processCommand sends that list out.
    const MHandle<GCommand> imposed(innerNupFilter().process(replay));
    m_nupFilter.release();
    if (imposed && imposed->isA() == ClassID::GErrorCommand)
        return static_cast<const GErrorCommand&>(*imposed).errorCode();
    // The devices behind see no n-up request. A booklet sheet folds across
    // its long side, so its back turns about the short edge however the
    // n-up laid the sheet out.
    if (auto* start = dynamic_cast<GCommand*>(replay->findByClassID(ClassID::GDocumentStart))) {
        if (MPersistentObject* state = start->state()) {
            // removeByKey hands back the removed object, which is deleted here; deleting null does
            // nothing if there was none.
            delete state->removeByKey(eAttr_NupSettings);
            state->insert(new GValueAttribute(kShortEdgeBinding, eAttr_Duplex));
        }
    }
    // Only the job context is forgotten. dropSpool would be wrong here, because processCommand
    // still needs the replay list after a successful close.
    m_spool.forgetJobContext();
    return 0;
}

// Also called when nothing is spooled, for example at a document start without a booklet.
void GBookletFilter::dropSpool()
{
    m_spool.drop();
    m_spool.forgetJobContext();
    m_firstPageState.release();
    m_nupFilter.release();
    m_savedDocumentState.release();
}

template <class Sink>
void GBookletFilter::saveFields(Sink& sink) const
{
    // Only the version is stored; the booklet choice and page order are read again at each
    // document start.
    sink << version();
}

template <class Source>
void GBookletFilter::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GBookletFilter, GPeripheral, ClassID::GBookletFilter>;
