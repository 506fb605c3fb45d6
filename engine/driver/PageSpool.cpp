/*
 * Holds back a document's pages in on-disk command lists until a filter sends them on.
 * startDocument sets up the job context, folder and replay list; then each page runs through
 * startPage, store and endPage, while commands between pages wait in m_held. Finished pages gather
 * in m_pages, and the replay list is handed over at a closing command. When a page list cannot be
 * created or written, the whole spool is dropped. regroup is the other way in: it fills m_pages
 * from a document that arrived as one list.
 */
#include "engine/driver/PageSpool.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GCommandCompositeOnDisk.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GErrorCommand.h"
#include "engine/commands/GNoCommand.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GPageStart.h"
#include "engine/device/GPeripheral.h"
#include "engine/driver/GJobContext.h"
#include "engine/fonts/GFontDatabase.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MIterator.h"
#include "engine/foundation/MPersistentCompositeOnDiskImp.h"
#include "engine/graphics/GGraphicBundle.h"
#include "platform/rw/RWFile.h"
#include "platform/text/TextConversion.h"

#include <cstdio>
#include <memory>

namespace {

using SpoolGuard = MPersistentCompositeOnDiskImp::Lock;

// The longest result is eight digits and the terminator, which fits the 12 bytes.
std::string lowerHex(uint32_t value)
{
    char text[12];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Creates the file exclusively under exactly this name, for its owner
// only, and closes it; through the installed file services.
bool createSpoolFile(const std::string& path) { return RWFile(path.c_str(), "wbx").isValid(); }

bool isClosing(RWClassID id)
{
    return id == ClassID::GDocumentEnd || id == ClassID::GJobAbort || id == ClassID::GManualDuplexFirstHalf;
}

bool isPageList(RWClassID id) { return id == ClassID::GCommandComposite || id == ClassID::GCommandCompositeOnDisk; }

// Whether a page list holds a command of the class: in the file for a list
// on disk, among the children for one in memory.
bool holds(const GCommand& list, RWClassID id)
{
    if (list.isA() == ClassID::GCommandCompositeOnDisk) return static_cast<bool>(list.detectByClassID(id));
    return list.findByClassID(id) != nullptr;
}

}  // namespace

PageSpool::PageSpool(const char* pageExtension, const char* fontExtension)
    : m_pageExtension(pageExtension), m_fontExtension(fontExtension)
{ }

PageSpool::~PageSpool() { drop(); }

bool PageSpool::startDocument(GDocumentStart* documentStart)
{
    // Lets go of the last document's pages before the new context and folder replace the old ones.
    drop();
    m_pageCount = 0;
    m_jobContext = documentStart != nullptr ? documentStart->jobContext() : nullptr;
    if (m_jobContext == nullptr) return false;
    m_directory = m_jobContext->spoolFolder();
    newReplayList();
    m_replayList->insert(documentStart);
    return true;
}

uint16_t PageSpool::startPage(GPageStart* pageStart)
{
    // drop enters this section again while it is held here, as it does from store and endPage, so
    // the lock has to allow nested entry.
    SpoolGuard guard;
    if (m_jobContext == nullptr || m_directory.empty()) {
        if (m_jobContext != nullptr) m_jobContext->noteSpoolFailure(false);
        drop();
        return kCannotSpool;
    }
    // With page count 3 and server handle 0x1a0 the text is "1a3". Under one handle each count
    // gives a different name, so the filter has to count between pages: a repeated count would
    // meet the earlier page's file, and the exclusive creation would fail.
    m_pageNumberText = lowerHex(m_pageCount ^ m_jobContext->serverHandle());
    m_pageFileName = m_directory + "/" + m_pageNumberText + m_pageExtension;
    if (!createSpoolFile(m_pageFileName)) {
        m_jobContext->noteSpoolFailure(false);
        drop();
        return kCannotSpool;
    }
    m_currentPage =
        MHandle<GCommandCompositeOnDisk>(new GCommandCompositeOnDisk(RWCString(m_pageFileName.c_str()), 1, 0, true));
    // Commands held since the last page go in ahead of the page start, which keeps their place in
    // the document.
    for (const MHandle<GCommand>& command : m_held)
        m_currentPage->storeHandle(MHandle<MPersistentObject>(command.get()));
    m_held.clear();
    m_currentPage->storeHandle(MHandle<MPersistentObject>(pageStart));
    m_currentPage->storeHandle(MHandle<MPersistentObject>(new GNullCommand(0)));
    if (m_currentPage->error() != 0) {
        m_jobContext->noteSpoolFailure(false);
        drop();
        return kCannotSpool;
    }
    return 0;
}

bool PageSpool::store(const MHandle<GCommand>& command)
{
    if (!m_currentPage) return false;
    SpoolGuard guard;
    m_currentPage->storeHandle(MHandle<MPersistentObject>(command.get()));
    if (m_currentPage->error() == 0) return true;
    if (m_jobContext != nullptr) m_jobContext->noteSpoolFailure(false);
    drop();
    return false;
}

void PageSpool::hold(const MHandle<GCommand>& command)
{
    // The command is kept beyond this call, so it is told to own its data before it joins the
    // list.
    command->ownData();
    m_held.push_back(command);
}

uint16_t PageSpool::endPage(GPageEnd* pageEnd)
{
    if (!m_currentPage) return 0;
    SpoolGuard guard;
    m_currentPage->storeHandle(MHandle<MPersistentObject>(pageEnd));
    // Closing can fail too, so the error is read again after it.
    if (m_currentPage->error() == 0) m_currentPage->close();
    if (m_currentPage->error() != 0) {
        if (m_jobContext != nullptr) m_jobContext->noteSpoolFailure(false);
        drop();
        return kCannotSpool;
    }
    // Once m_currentPage is released, inPage() is false and the page stays in m_pages even if
    // saving the fonts fails. This handle serves to attach the state afterwards.
    const MHandle<GCommandCompositeOnDisk> page = m_currentPage;
    m_pages.emplace_back(page.get());
    m_currentPage.release();
    const uint16_t status = saveFonts();
    auto* state = new GGraphicBundle;
    state->insert(new GStringAttribute(m_fontFileName.c_str(), eAttr_SpoolFontFile));
    state->insert(new GStringAttribute(lowerHex(m_jobContext->serverHandle()).c_str(), eAttr_SpoolContextNumber));
    page->setState(state);
    if (status != 0) {
        m_jobContext->noteSpoolFailure(false);
        // The page stays in the spool, but the name is forgotten so that the next page writes a
        // new font file instead of sharing this one.
        forgetFontFile();
    }
    return status;
}

// Every file keeps all the job's fonts so far, so a page whose fonts have the
// stamp of the last file names that file.
uint16_t PageSpool::saveFonts()
{
    GFontDatabase* fonts = m_jobContext->fontDatabase();
    std::vector<uint32_t> stamp;
    if (fonts != nullptr) stamp = fonts->contentStamp();
    // The name is tested as well because a job without a font database has an empty stamp, which
    // equals the initial one; by the stamp alone its first page would name no file.
    if (!m_fontFileName.empty() && stamp == m_fontStamp) return 0;
    m_fontFileName = m_directory + "/" + m_pageNumberText + m_fontExtension;
    m_fontStamp = std::move(stamp);
    if (!createSpoolFile(m_fontFileName)) return kCannotSpool;
    if (fonts == nullptr) return 0;
    // Only an answer of 1 counts as success.
    return fonts->saveAllToFile(RWWString(kv::platform::utf8ToUtf16(m_fontFileName))) == 1 ? 0 : kCannotSpool;
}

void PageSpool::forgetFontFile()
{
    m_fontFileName.clear();
    m_fontStamp.clear();
}

uint16_t PageSpool::checkPages()
{
    SpoolGuard guard;
    for (const MHandle<GCommand>& page : m_pages) {
        auto* onDisk = dynamic_cast<GCommandCompositeOnDisk*>(page.get());
        // Lists taken over by regroup may lie in memory and have no file to read back.
        if (onDisk == nullptr) continue;
        const bool readable = onDisk->entries() != 0 && onDisk->error() == 0;
        // Closed before the result is acted on, so the file does not stay open on either path.
        onDisk->close();
        if (!readable) {
            // Reading back passes true here; the failures while writing pass false. The spool is
            // not dropped, which leaves that to the caller.
            if (m_jobContext != nullptr) m_jobContext->noteSpoolFailure(true);
            return kCannotSpool;
        }
    }
    return 0;
}

void PageSpool::insertHeld(GCommandComposite& list)
{
    for (const MHandle<GCommand>& command : m_held)
        list.insert(command.get());
    m_held.clear();
}

// The page count, folder and job context survive this. The section is held because letting go of a
// page list may delete its file.
void PageSpool::drop()
{
    SpoolGuard guard;
    forgetFontFile();
    m_currentPage.release();
    m_pages.clear();
    m_replayList.release();
    m_held.clear();
}

MHandle<GCommand> PageSpool::regroup(GPeripheral& filter, const MHandle<GCommand>& document,
    const std::function<void(GCommand& pageStartHolder)>& countPage)
{
    MHandle<GCommand> answer = document;
    MHandle<GCommandComposite> open;
    // Does nothing without an open list, so each branch may call it freely.
    const auto closeOpen = [&] {
        if (open) m_pages.emplace_back(open.get());
        open.release();
    };
    std::unique_ptr<MIterator> children(document->newIterator());
    // The filter is asked at each step, since it may be disabled while it processes a command; the
    // remaining children are then left alone.
    while (children && ++*children && filter.isEnabled()) {
        const MHandle<GCommand> child(dynamic_cast<GCommand*>(children->key()));
        if (!child) continue;
        const RWClassID id = child->isA();
        if (id == ClassID::GDocumentStart) {
            (void)filter.processCommand(child);
        } else if (isClosing(id)) {
            // The last page has to be in m_pages before the filter sees the closing command.
            closeOpen();
            answer = filter.processCommand(child);
        } else if (holds(*child, ClassID::GPageStart)) {
            closeOpen();
            countPage(*child);
            if (holds(*child, ClassID::GPageEnd)) {
                m_pages.push_back(child);
            } else {
                // A page may come in pieces: a child with a page start but no page end opens a
                // list, later children join it, and the one holding the page end closes it.
                open = MHandle<GCommandComposite>(new GCommandComposite(0));
                open->insert(child.get());
            }
        } else {
            // A loose child ahead of a page start forms a list of its own without a call to
            // countPage, so m_pages can hold more entries than were counted.
            if (!open) open = MHandle<GCommandComposite>(new GCommandComposite(0));
            open->insert(child.get());
            if (holds(*child, ClassID::GPageEnd)) closeOpen();
        }
    }
    closeOpen();
    return answer;
}

bool PageSpool::isWholeDocument(const GCommand& command)
{
    if (command.isA() != ClassID::GCommandComposite) return false;
    bool started = false;
    std::unique_ptr<MIterator> children(command.newIterator());
    while (children && ++*children) {
        const MPersistentObject* child = children->key();
        const RWClassID id = child != nullptr ? child->isA() : 0;
        if (id == ClassID::GDocumentStart)
            started = true;
        else if (!isClosing(id) && !isPageList(id))
            return false;
    }
    // An empty list, or one with pages but no document start, answers false.
    return started;
}

bool PageSpool::isBracket(RWClassID id)
{
    return id == ClassID::GDocumentStart || id == ClassID::GDocumentEnd || id == ClassID::GPageStart ||
        id == ClassID::GPageEnd || id == ClassID::GJobAbort || id == ClassID::GManualDuplexFirstHalf;
}

MHandle<GCommand> PageSpool::keep(const MHandle<GCommand>& command, const std::function<void()>& dropped)
{
    if (!inPage()) {
        hold(command);
    } else if (!store(command)) {
        // store has already dropped the spool. The error command is made from the refused command
        // before the filter clears what it keeps.
        MHandle<GCommand> refused(new GErrorCommand(kCannotSpool, command.get(), 0));
        dropped();
        return refused;
    }
    return MHandle<GCommand>(new GNoCommand(0));
}

MHandle<GCommand> PageSpool::replayAt(const MHandle<GCommand>& closing, bool goOn)
{
    // Taken first, because newReplayList overwrites the member.
    MHandle<GCommand> replay = takeReplayList();
    if (goOn) newReplayList();
    return replay ? replay : closing;
}

GCommand* PageSpool::regroupWhole(
    GPeripheral& filter, GCommand* document, const std::function<void(GCommand& pageStartHolder)>& countPage)
{
    const MHandle<GCommand> whole(document);
    MHandle<GCommand> result = regroup(filter, whole, countPage);
    // The pointer is read before reset detaches it from the handle, so that the answer outlives
    // this call.
    GCommand* answer = result.get();
    (void)result.reset(nullptr);
    return answer;
}

MHandle<GCommand> PageSpool::takeReplayList()
{
    // The second handle exists before the member lets go, so the list is never without a holder in
    // between.
    MHandle<GCommand> replay(m_replayList.get());
    m_replayList.release();
    return replay;
}

void PageSpool::newReplayList() { m_replayList = MHandle<GCommandComposite>(new GCommandComposite(0)); }
