/*
 * Watches the commands of a document go by and replaces its end with a list that prints the cover
 * first. The document start reads the choice and clears the counters, each page start updates the
 * page count, medium code and last state, and the document end uses them to build the list. The
 * other commands pass through unchanged.
 */
#include "engine/driver/GBackCoverFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GMedia.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <optional>

namespace {

KV_REGISTER_CLASS(GBackCoverFilter);

}  // namespace

bool GBackCoverFilter::isEquivalent(const MPersistentObject* other) const
{
    const auto* filter = dynamic_cast<const GBackCoverFilter*>(other);
    return filter != nullptr && GPeripheral::isEquivalent(other) && filter->m_mode == m_mode &&
        filter->m_coverSource == m_coverSource && filter->m_duplex == m_duplex;
}

MHandle<GCommand> GBackCoverFilter::processCommand(const MHandle<GCommand>& command)
{
    switch (command->isA()) {
    // The status can be dropped because visitDocumentStart answers 0 on each of its paths.
    case ClassID::GDocumentStart:
        (void)command->accept(this);
        return command;
    case ClassID::GPageStart:
        startPage(*command);
        return command;
    case ClassID::GDocumentEnd:
        return endDocument(command);
    case ClassID::GJobAbort:
        // Without a page state endDocument adds nothing, so pages of an aborted job cannot lead to
        // a cover.
        m_lastPageState = MHandle<MPersistentObject>();
        return command;
    default:
        return command;
    }
}

uint16_t GBackCoverFilter::visitDocumentStart(GDocumentStart* command)
{
    const MPersistentObject* state = command != nullptr ? command->state() : nullptr;
    if (state == nullptr) {
        disable();
        return 0;
    }
    m_mode = PageFilter::number(state, eAttr_BackCover).value_or(eMode_Off);
    // Own-source mode needs a source; without one the cover is turned off rather than fed from a
    // leftover source.
    if (m_mode == eMode_OwnSource) {
        const std::optional<int16_t> source = PageFilter::number(state, eAttr_BackCoverSource);
        if (source)
            m_coverSource = *source;
        else
            m_mode = eMode_Off;
    }
    if (m_mode == eMode_Off) {
        disable();
        return 0;
    }
    // A missing duplex value counts as 0, for which no blank page is added.
    m_duplex = PageFilter::number(state, eAttr_Duplex).value_or(0);
    m_mediaCode = 0;
    m_pageCount = 0;
    m_lastPageState = MHandle<MPersistentObject>();
    enable();
    return 0;
}

void GBackCoverFilter::startPage(const GCommand& pageStart)
{
    ++m_pageCount;
    m_lastPageState = pageStart.stateHandle();
    const MPersistentObject* state = pageStart.state();
    // Tested after the increment above, so a count of 1 means the first page.
    if (m_pageCount == 1 && m_mode == eMode_FirstPageSource) {
        if (const std::optional<int16_t> source = PageFilter::number(state, eAttr_PaperSource)) m_coverSource = *source;
    }
    // A change of medium starts a new sheet on a two-sided printer, so the
    // pages before it cannot share the cover's sheet: count as odd.
    if (const GMedia* media = PageFilter::media(state, eAttr_PageMedia)) {
        // With three pages on one medium and a fourth on another, the count of 4 is raised to 5:
        // the fourth page is a front, and its back still has to be filled. The count can therefore
        // exceed the pages seen.
        if (media->mediaCode() != m_mediaCode) m_pageCount |= 1;
        m_mediaCode = media->mediaCode();
    }
}

MHandle<GCommand> GBackCoverFilter::endDocument(const MHandle<GCommand>& documentEnd)
{
    // A document without pages has no page state to print a cover with.
    if (!m_lastPageState) return documentEnd;
    const MHandle<MPersistentObject> last = std::move(m_lastPageState);

    auto* list = new GCommandComposite(0);
    // After three two-sided pages the cover would land on the back of the second sheet; the blank
    // takes that side and the cover starts the third sheet.
    if (m_pageCount % 2 == 1 && m_duplex != 0) {
        // The state is copied before the cover's source is inserted below; otherwise the blank
        // would be fed from the cover's source too.
        list->insert(new GPageStart(last->deepCopy(), 0));
        list->insert(new GPageEnd(0));
    }
    last->insert(new GValueAttribute(m_coverSource, eAttr_PaperSource));
    list->insert(new GPageStart(last.get(), 0));
    list->insert(new GPageEnd(0));
    // The end command goes last, so the cover still belongs to the document.
    list->insert(documentEnd.get());
    return MHandle<GCommand>(list);
}

template <class Sink>
void GBackCoverFilter::saveFields(Sink& sink) const
{
    // The mode, source and duplex value are not stored, since the next document start reads them
    // again.
    sink << version();
}

template <class Source>
void GBackCoverFilter::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GBackCoverFilter, GPeripheral, ClassID::GBackCoverFilter>;
