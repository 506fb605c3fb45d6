/*
 * Holds back a document's pages as they arrive and releases them in reverse at the document end or
 * a manual-duplex marker. processCommand sends bracket commands to the visit methods, which update
 * the spool and m_spooling, and hands other commands to the spool while one is open; the answer is
 * then a no-op, an error or the replay list. The document start has to come first, since it sets
 * m_spooling and m_twoSided, on which the later visits depend. A document that arrives as one
 * whole list is regrouped in process instead.
 */
#include "engine/driver/GReverseFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GManualDuplexFirstHalf.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

namespace {

KV_REGISTER_CLASS(GReverseFilter);

// A blank page with a copy of the page state of `page`'s start, on disk or
// in memory.
GCommand* blankPageLike(const GCommand& page)
{
    // A list on disk is searched by detectByClassID, one in memory by findByClassID. The handle
    // stays in scope until the page state has been copied. Without a page start or a state, the
    // blank page gets a null state.
    const MHandle<MPersistentObject> found = page.isA() == ClassID::GCommandCompositeOnDisk
        ? page.detectByClassID(ClassID::GPageStart)
        : MHandle<MPersistentObject>(page.findByClassID(ClassID::GPageStart));
    const auto* start = dynamic_cast<const GCommand*>(found.get());
    const MPersistentObject* state = start != nullptr ? start->state() : nullptr;
    auto* blank = new GCommandComposite(0);
    blank->insert(new GPageStart(state != nullptr ? state->deepCopy() : nullptr, 0));
    blank->insert(new GPageEnd(0));
    return blank;
}

}  // namespace

bool GReverseFilter::isEquivalent(const MPersistentObject* other) const
{
    return dynamic_cast<const GReverseFilter*>(other) != nullptr && GPeripheral::isEquivalent(other);
}

GCommand* GReverseFilter::process(GCommand* command)
{
    if (command == nullptr || !isEnabled() || m_spooling || !PageSpool::isWholeDocument(*command))
        return GPeripheral::process(command);
    return m_spool.regroupWhole(*this, command, [this](GCommand&) { m_spool.countPage(); });
}

MHandle<GCommand> GReverseFilter::processCommand(const MHandle<GCommand>& command)
{
    const RWClassID id = command->isA();
    // Taken before the visit because visitDocumentEnd clears m_spooling: without the old value the
    // document end would be returned as it came and the replay list never sent. A document start
    // is the reverse case, false here and true after the visit.
    const bool spooling = m_spooling;
    if (spooling && !PageSpool::isBracket(id)) {
        return m_spool.keep(command, [this] { dropSpool(); });
    }
    const uint16_t status = command->accept(this);
    if (status != 0) return MHandle<GCommand>(new GErrorCommand(status, command.get(), 0));
    // A job abort needs its own test: dropSpool has cleared m_spooling by now, but `spooling` may
    // still be true, and the abort would then be swallowed as a no-op below.
    if (!isEnabled() || !(spooling || m_spooling) || id == ClassID::GJobAbort) return command;
    if (id == ClassID::GDocumentEnd || id == ClassID::GManualDuplexFirstHalf)
        return m_spool.replayAt(command, m_spooling);
    return MHandle<GCommand>(new GNoCommand(0));
}

void GReverseFilter::reset()
{
    dropSpool();
    GPeripheral::reset();
}

uint16_t GReverseFilter::visitDocumentStart(GDocumentStart* command)
{
    (void)GPeripheral::visitDocumentStart(command);
    const MPersistentObject* state = command != nullptr ? command->state() : nullptr;
    // A start without a state leaves the spooling flags as they were.
    if (state == nullptr) return 0;
    // Without a job context there is nowhere to spool: the document passes.
    if (PageFilter::number(state, eAttr_ReversePageOrder) != 1 || !m_spool.startDocument(command)) {
        m_spool.drop();
        m_spooling = false;
        disable();
        return 0;
    }
    enable();
    m_spooling = true;
    m_twoSided = PageFilter::number(state, eAttr_Duplex).value_or(0) != 0;
    return 0;
}

uint16_t GReverseFilter::visitDocumentEnd(GDocumentEnd* command)
{
    (void)GPeripheral::visitDocumentEnd(command);
    if (!m_spooling) return 0;
    const uint16_t status = replayPages(command);
    // On failure m_spooling and the job context are kept, so a later job abort or reset still
    // drops the spool and disables the filter.
    if (status == 0) {
        m_spooling = false;
        m_spool.forgetJobContext();
    }
    return status;
}

uint16_t GReverseFilter::visitManualDuplexFirstHalf(GManualDuplexFirstHalf* command)
{
    if (!m_spooling) return 0;
    // m_spooling stays true, unlike at the document end, so the pages after the marker are spooled
    // for a second replay.
    return replayPages(command);
}

uint16_t GReverseFilter::visitPageStart(GPageStart* command)
{
    (void)GPeripheral::visitPageStart(command);
    if (!m_spooling) return 0;
    m_spool.countPage();
    const uint16_t status = m_spool.startPage(command);
    if (status != 0) dropSpool();
    return status;
}

uint16_t GReverseFilter::visitPageEnd(GPageEnd* command)
{
    (void)GPeripheral::visitPageEnd(command);
    if (!m_spooling) return 0;
    const uint16_t status = m_spool.endPage(command);
    // A page that could not be stored drops the spool; fonts that could not
    // be saved keep it until the job abort.
    if (status != 0 && m_spool.replayList() == nullptr) dropSpool();
    return status;
}

uint16_t GReverseFilter::visitJobAbort(GJobAbort* command)
{
    dropSpool();
    return GPeripheral::visitJobAbort(command);
}

uint16_t GReverseFilter::replayPages(GCommand* closing)
{
    if (const uint16_t status = m_spool.checkPages()) return status;
    GCommandComposite* replay = m_spool.replayList();
    if (replay == nullptr) return PageSpool::kCannotSpool;
    auto& pages = m_spool.pages();
    // An odd count is never zero, so back() is valid. The blank goes behind the last page and
    // makes the count even; otherwise the loop below would stop with page 1 left over.
    if (m_twoSided && pages.size() % 2 == 1) pages.emplace_back(blankPageLike(*pages.back()));
    const size_t sheet = m_twoSided ? 2 : 1;
    // Steps back one sheet at a time but keeps the page order within it. Three two-sided pages
    // plus the blank come out as 3, blank, 1, 2; three one-sided pages as 3, 2, 1. Testing `end >=
    // sheet` before subtracting keeps the unsigned index from wrapping, also with no pages.
    for (size_t end = pages.size(); end >= sheet; end -= sheet)
        for (size_t page = end - sheet; page < end; ++page)
            replay->insert(pages[page].get());
    // Emptied so that a replay after a manual-duplex marker does not repeat these pages.
    pages.clear();
    m_spool.insertHeld(*replay);
    replay->insert(closing);
    return 0;
}

void GReverseFilter::dropSpool()
{
    m_spool.drop();
    m_spool.forgetJobContext();
    // Tested before the flag is cleared, so that a filter that was not spooling keeps its enabled
    // state.
    if (m_spooling) disable();
    m_spooling = false;
}

template <class Sink>
void GReverseFilter::saveFields(Sink& sink) const
{
    sink << version();
}

template <class Source>
void GReverseFilter::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GReverseFilter, GPeripheral, ClassID::GReverseFilter>;
