/*
 * Splits a two-sided document into two passes for a printer that prints one side at a time.
 * visitDocumentStart decides whether the filter takes the document and sets m_spooling; from then
 * on processCommand withholds commands and PageSpool keeps the pages. The first page start fixes
 * the order of both halves, so the output bin read at the document start and the first page's
 * paper source have to be known by then. The manual-duplex marker sends the first half and the
 * document end sends the second. dropSpool brings the filter back to its idle state from any
 * point.
 */
#include "engine/driver/GManualDuplexFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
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
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/driver/GJobContext.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/foundation/MIterator.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <functional>
#include <memory>

namespace {

KV_REGISTER_CLASS(GManualDuplexFilter);

enum PanelWait : int16_t {
    ePanelWait_Yes = 1
};

// A copy of the command's state (or a new page state) with the paper source
// and, when asked, the orientation turned by 180 degrees, in place of it.
void feedPage(GCommand& pageStart, int16_t source, bool turn)
{
    MPersistentObject* state =
        pageStart.state() != nullptr ? pageStart.state()->deepCopy() : new GState(eAttr_PageState);
    state->insert(new GValueAttribute(source, eAttr_PaperSource));
    if (turn) {
        if (const std::optional<int16_t> angle = PageFilter::number(state, eAttr_Orientation)) {
            // Just the four right angles are turned: 90 becomes 270, and 270 becomes 450 % 360 =
            // 90. Any other value stays as it is, and a state without an orientation gets none.
            if (*angle == 0 || *angle == 90 || *angle == 180 || *angle == 270)
                state->insert(new GValueAttribute(static_cast<int16_t>((*angle + 180) % 360), eAttr_Orientation));
        }
    }
    pageStart.setState(state);
}

// Changes the page start of a page list in place: in the file for a list on
// disk; for one in memory, the first of its children that is a page start, a
// list on disk holding one, or a list in memory (searched the same way).
// Whether a page start was found.
bool changePageStart(GCommand& pageList, const std::function<void(GCommand&)>& change)
{
    // The page start is taken out of the list as an object, changed, and then put back over the
    // stored one; without the second step the change would stay in memory only.
    if (pageList.isA() == ClassID::GCommandCompositeOnDisk) {
        const MHandle<MPersistentObject> stored = pageList.detectByClassID(ClassID::GPageStart);
        auto* pageStart = dynamic_cast<GCommand*>(stored.get());
        if (pageStart == nullptr) return false;
        change(*pageStart);
        (void)pageList.replaceStoredByClassID(ClassID::GPageStart, pageStart);
        return true;
    }
    if (pageList.isA() == ClassID::GPageStart) {
        change(pageList);
        return true;
    }
    if (pageList.isA() != ClassID::GCommandComposite) return false;
    std::unique_ptr<MIterator> children(pageList.newIterator());
    while (children && ++*children) {
        auto* child = dynamic_cast<GCommand*>(children->key());
        if (child == nullptr) continue;
        const RWClassID id = child->isA();
        // A list in memory ends the search whatever it holds, while a list on disk without a page
        // start lets the search go on to the next child.
        if (id == ClassID::GPageStart || id == ClassID::GCommandComposite) return changePageStart(*child, change);
        if (id == ClassID::GCommandCompositeOnDisk && changePageStart(*child, change)) return true;
    }
    return false;
}

// Calls `each` with every installed paper-handling device of `kind` and each
// of its trays or bins.
void forEachEntry(
    const GConfiguration* configuration, int32_t kind, const std::function<bool(const MPersistentObject&)>& each)
{
    const MPersistentObject* devices =
        configuration != nullptr ? configuration->findByKey(eAttr_PaperHandlingDevices) : nullptr;
    if (devices == nullptr) return;
    std::unique_ptr<MIterator> deviceWalk(devices->newIterator());
    while (deviceWalk && ++*deviceWalk) {
        const auto* device = dynamic_cast<const GPaperHandlingDevice*>(deviceWalk->key());
        // Devices that are not installed are passed over, so their trays and bins can never match.
        if (device == nullptr || device->isInstalled() == 0 || device->kind() != kind) continue;
        std::unique_ptr<MIterator> entries(device->newIterator());
        // A true result from the callback ends the whole walk, not just the walk through this
        // device, so the first match wins.
        while (entries && ++*entries)
            if (entries->key() != nullptr && each(*entries->key())) return;
    }
}

}  // namespace

// Compares the peripheral part and the second-pass source; a document being spooled makes no
// difference.
bool GManualDuplexFilter::isEquivalent(const MPersistentObject* other) const
{
    const auto* filter = dynamic_cast<const GManualDuplexFilter*>(other);
    return filter != nullptr && GPeripheral::isEquivalent(other) && filter->m_secondPassSource == m_secondPassSource;
}

// A command that is a whole document goes to the spool's regroupWhole, with preparePageList handed
// along so that its pages are counted and planned without passing through visitPageStart. While
// the filter is disabled or already spooling, commands take the peripheral's path.
GCommand* GManualDuplexFilter::process(GCommand* command)
{
    if (command == nullptr || !isEnabled() || m_spooling || !PageSpool::isWholeDocument(*command))
        return GPeripheral::process(command);
    return m_spool.regroupWhole(*this, command, [this](GCommand& pageList) { preparePageList(pageList); });
}

MHandle<GCommand> GManualDuplexFilter::processCommand(const MHandle<GCommand>& command)
{
    const RWClassID id = command->isA();
    // The flag is kept from before accept, because the visit may change it: a document start sets
    // m_spooling and a document end clears it. The test further down needs both values to
    // recognise these two commands as part of a spooled document.
    const bool spooling = m_spooling;
    if (spooling && !PageSpool::isBracket(id)) {
        return m_spool.keep(command, [this] { dropSpool(); });
    }
    // The visit runs even while the filter is disabled, so that a later document start can enable
    // it again.
    const uint16_t status = command->accept(this);
    if (status != 0) return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));
    // Commands outside a spooled document pass unchanged. A job abort passes too, although its
    // visit has just dropped the spool, so that the abort itself still goes on.
    if (!isEnabled() || !(spooling || m_spooling) || id == ClassID::GJobAbort) return command;
    // At the marker m_spooling is still true, while a document end that went well has cleared it,
    // so the flag tells the spool which of the two points this is.
    if (id == ClassID::GDocumentEnd || id == ClassID::GManualDuplexFirstHalf)
        return m_spool.replayAt(command, m_spooling);
    // The document start and the page brackets are held back; an empty command takes their place
    // until a half is replayed.
    return MHandle<GCommand>(new GNoCommand(0));
}

void GManualDuplexFilter::reset()
{
    dropSpool();
    GPeripheral::reset();
}

uint16_t GManualDuplexFilter::visitDocumentStart(GDocumentStart* command)
{
    (void)GPeripheral::visitDocumentStart(command);
    const MPersistentObject* state = command != nullptr ? command->state() : nullptr;
    if (state == nullptr) return 0;
    GJobContext* context = command->jobContext();
    const GConfiguration* configuration = context != nullptr ? context->configuration() : nullptr;
    // Without this setting the printer counts as having a duplex unit, and the filter steps aside.
    const int16_t duplexUnit = PageFilter::number(configuration, eAttr_DuplexUnit).value_or(1);
    m_backSideMode = PageFilter::number(configuration, eAttr_PrintOnBackSide).value_or(0);
    const int16_t duplex = PageFilter::number(state, eAttr_Duplex).value_or(0);
    // startDocument stands last so that the spool is started only when the other conditions have
    // already chosen this document. When the filter declines, it is disabled and processCommand
    // hands the document through unchanged.
    if (duplexUnit != 0 || m_backSideMode == 0 || duplex == 0 || !m_spool.startDocument(command)) {
        dropSpool();
        disable();
        return 0;
    }
    enable();
    m_spooling = true;
    m_firstHalfSent = false;
    m_duplexValue = duplex;
    m_outputBin = PageFilter::number(state, eAttr_OutputBin).value_or(0);
    // Stays -1 until findReinsertTray finds the tray, so the one-sheet rule in adjustFeed cannot
    // apply to an unknown tray.
    m_trayCapacity = -1;
    // The printer prints one side; a copy of the state says so.
    MPersistentObject* oneSided = state->deepCopy();
    // m_duplexValue was read before this, because adjustFeed still needs the value the document
    // asked for to decide whether to turn the pages.
    oneSided->insert(new GValueAttribute(0, eAttr_Duplex));
    command->setState(oneSided);
    return 0;
}

uint16_t GManualDuplexFilter::visitDocumentEnd(GDocumentEnd* command)
{
    (void)GPeripheral::visitDocumentEnd(command);
    if (!m_spooling) return 0;
    if (const uint16_t status = m_spool.checkPages()) return status;
    if (!m_firstHalfSent) {
        // No marker came: the whole document goes on in page order.
        GCommandComposite* replay = m_spool.replayList();
        for (const MHandle<GCommand>& page : m_spool.pages())
            replay->insert(page.get());
    } else {
        // The earlier replay list was closed with the marker, so the second half needs a list of
        // its own.
        m_spool.newReplayList();
        emitHalf(m_secondHalfOrder);
        // Source 0 means that the second half is fed from the first page's source. Only then does
        // the document end carry the panel wait and its message, in a copy of its state.
        if (m_secondPassSource == 0) {
            MPersistentObject* state =
                command->state() != nullptr ? command->state()->deepCopy() : new GState(eAttr_DocumentState);
            state->insert(new GValueAttribute(ePanelWait_Yes, eAttr_PanelMessageWaits));
            state->insert(new GStringAttribute("test", eAttr_PanelMessage));
            command->setState(state);
        }
    }
    m_spool.pages().clear();
    // Held commands follow the pages and the document end closes the list; a changed order would
    // place them outside the document.
    m_spool.insertHeld(*m_spool.replayList());
    m_spool.replayList()->insert(command);
    m_spool.forgetJobContext();
    m_firstPageState.release();
    // m_firstHalfSent is left as it is here; the next document start that is taken clears it.
    m_spooling = false;
    return 0;
}

uint16_t GManualDuplexFilter::visitManualDuplexFirstHalf(GManualDuplexFirstHalf* command)
{
    // A second marker in the same document emits no pages, since the first half has already gone.
    if (!m_spooling || m_firstHalfSent) return 0;
    if (const uint16_t status = m_spool.checkPages()) return status;
    // An odd count gets a blank last page so that every sheet has two sides. With 3 pages a fourth
    // is added and the halves are 1, 3 and 2, 4; without it one pass would have a sheet fewer than
    // the other and the sides would no longer pair up. The count is raised to stay in step with
    // the page list.
    if (m_spool.pageCount() % 2 == 1) {
        auto* blank = new GCommandComposite(0);
        // The blank page takes a copy of the first page's state, which is why that state was kept
        // since the first page start.
        blank->insert(new GPageStart(m_firstPageState ? m_firstPageState->deepCopy() : nullptr, 0));
        blank->insert(new GPageEnd(0));
        m_spool.pages().emplace_back(blank);
        m_spool.countPage();
    }
    m_firstPageState.release();
    emitHalf(m_firstHalfOrder);
    m_spool.insertHeld(*m_spool.replayList());
    m_spool.replayList()->insert(command);
    m_firstHalfSent = true;
    return 0;
}

uint16_t GManualDuplexFilter::visitPageStart(GPageStart* command)
{
    (void)GPeripheral::visitPageStart(command);
    if (!m_spooling) return 0;
    preparePageStart(*command);
    const uint16_t status = m_spool.startPage(command);
    // Dropping the spool clears m_spooling, so after the error command the rest of the document
    // passes through instead of being withheld.
    if (status != 0) dropSpool();
    return status;
}

uint16_t GManualDuplexFilter::visitPageEnd(GPageEnd* command)
{
    (void)GPeripheral::visitPageEnd(command);
    if (!m_spooling) return 0;
    const uint16_t status = m_spool.endPage(command);
    if (status != 0 && m_spool.replayList() == nullptr) dropSpool();
    return status;
}

uint16_t GManualDuplexFilter::visitJobAbort(GJobAbort* command)
{
    dropSpool();
    return GPeripheral::visitJobAbort(command);
}

// The kind works as two bits: values from 2 up start at page 2, and odd values reverse the order.
// For 6 pages kind 0 gives 1, 3, 5, kind 1 gives 5, 3, 1, kind 2 gives 2, 4, 6 and kind 3 gives 6,
// 4, 2. planHalves relies on this when it flips bits.
std::vector<uint32_t> GManualDuplexFilter::halfPages(int32_t kind, uint32_t pages)
{
    std::vector<uint32_t> numbers;
    for (uint32_t page = kind < 2 ? 1 : 2; page <= pages; page += 2)
        numbers.push_back(page);
    if (kind % 2 == 1) std::reverse(numbers.begin(), numbers.end());
    return numbers;
}

void GManualDuplexFilter::preparePageStart(GCommand& pageStart)
{
    m_spool.countPage();
    const uint32_t page = m_spool.pageCount();
    if (page == 1) {
        const MPersistentObject* state = pageStart.state();
        m_firstPageState =
            state != nullptr ? MHandle<MPersistentObject>(state->deepCopy()) : MHandle<MPersistentObject>();
        // A page without a paper source takes source 0.
        m_firstPageSource = PageFilter::number(state, eAttr_PaperSource).value_or(0);
        // Has to be set before planHalves, which looks up the reinsertion tray by this source.
        m_reinsertSource = m_secondPassSource != 0 ? m_secondPassSource : m_firstPageSource;
        planHalves();
    }
}

// A list in which no page start is found is not counted as a page.
void GManualDuplexFilter::preparePageList(GCommand& pageList)
{
    (void)changePageStart(pageList, [this](GCommand& pageStart) { preparePageStart(pageStart); });
}

void GManualDuplexFilter::planHalves()
{
    const int32_t trayFound = findReinsertTray(m_reinsertSource);
    const int32_t binKind = outputBinKind(m_outputBin);
    // Mode 3 leaves the choice to the output bin. The overwritten value lasts for this document;
    // the next document start reads the setting again.
    if (m_backSideMode == 3) m_backSideMode = binKind;
    m_secondHalfOrder = m_backSideMode == binKind ? (binKind == 1 ? 1 : 0) : (binKind == 1 ? 2 : 3);
    // Flipping bit 2 swaps odd and even pages and keeps the direction; flipping with 3 swaps both.
    // With mode 3, a bin of mode 1 and the tray found, the second half is kind 1 and the first 1 ^
    // 2 = 3, so 6 pages go out as 6, 4, 2 and then 5, 3, 1. With a bin of another mode they go out
    // as 6, 4, 2 and then 1, 3, 5.
    m_firstHalfOrder = binKind == trayFound ? m_secondHalfOrder ^ 2 : m_secondHalfOrder ^ 3;
}

// Returns 1 when a tray with this code exists among the devices of kind 0, else 0. As a side
// effect it records the tray's capacity, which adjustFeed uses later.
int32_t GManualDuplexFilter::findReinsertTray(int16_t source)
{
    GJobContext* context = m_spool.jobContext();
    int32_t found = 0;
    forEachEntry(context != nullptr ? context->configuration() : nullptr, 0, [&](const MPersistentObject& entry) {
        const auto* tray = dynamic_cast<const GTray*>(&entry);
        if (tray == nullptr || tray->trayCode() != source) return false;
        m_trayCapacity = tray->capacity();
        found = 1;
        return true;
    });
    return found;
}

// Gives 0 when no bin has this number, 1 for a bin of mode 1 and 2 for a bin of any other mode.
int32_t GManualDuplexFilter::outputBinKind(int16_t bin) const
{
    GJobContext* context = m_spool.jobContext();
    int32_t kind = 0;
    forEachEntry(context != nullptr ? context->configuration() : nullptr, 1, [&](const MPersistentObject& entry) {
        const auto* found = dynamic_cast<const GBin*>(&entry);
        if (found == nullptr || found->binNumber() != bin) return false;
        kind = found->mode() == 1 ? 1 : 2;
        return true;
    });
    return kind;
}

void GManualDuplexFilter::emitHalf(int32_t kind)
{
    GCommandComposite* replay = m_spool.replayList();
    const auto& pages = m_spool.pages();
    bool first = true;
    for (const uint32_t number : halfPages(kind, static_cast<uint32_t>(pages.size()))) {
        GCommand& page = *pages[number - 1];
        // The two halves never share a kind, because planHalves derives one from the other by
        // flipping at least one bit, so this comparison is enough to recognise the second half.
        if (kind == m_secondHalfOrder) adjustFeed(page, first);
        first = false;
        replay->insert(&page);
    }
}

// The pages of the second half are fed from the reinsertion tray and, unless
// bound at the short edge, turned; only when they go on as that half, so
// that a document whose first half never went prints as it came. A
// one-sheet reinsertion tray feeds only the first sheet of the half; the
// others come from the first page's source.
void GManualDuplexFilter::adjustFeed(GCommand& page, bool firstEmitted)
{
    // The source is switched at the second sheet and stays switched for the rest of the half.
    if (m_trayCapacity == 1 && !firstEmitted) m_reinsertSource = m_firstPageSource;
    (void)changePageStart(
        page, [this](GCommand& pageStart) { feedPage(pageStart, m_reinsertSource, m_duplexValue != 1); });
}

// Leaves the filter as if no document had started. The enabled flag is not touched, so a caller
// that wants the filter out of the way also calls disable.
void GManualDuplexFilter::dropSpool()
{
    m_spool.drop();
    m_spool.forgetJobContext();
    m_firstPageState.release();
    m_spooling = false;
    m_firstHalfSent = false;
}

template <class Sink>
void GManualDuplexFilter::saveFields(Sink& sink) const
{
    sink << version() << m_secondPassSource;
}

// A version that readVersion turns down, or a stream that fails, leaves the present source in
// place.
template <class Source>
void GManualDuplexFilter::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t secondPassSource = 0;
    source >> secondPassSource;
    if (source.good()) m_secondPassSource = secondPassSource;
}

// The header declares this instantiation extern, so the one definition is made here, where the
// bodies of saveFields and restoreFields are visible.
template class MPersistentClass<GManualDuplexFilter, GPeripheral, ClassID::GManualDuplexFilter>;
