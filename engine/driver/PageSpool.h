#pragma once
#include "engine/foundation/MHandle.h"
#include "platform/rw/RWCollectable.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GCommand;
class GCommandComposite;
class GCommandCompositeOnDisk;
class GDocumentStart;
class GJobContext;
class GPageEnd;
class GPageStart;
class GPeripheral;

// The spooling that the page filters which hold pages back share (reverse
// order, booklet, manual duplex). Each page goes into a temporary on-disk
// command list of its own in the job's private spool folder, with the job's
// fonts saved beside it; the filter later sends the pages on in another
// order inside its replay list, which starts with the document start.
//
// A page's files are named by the spool number, (page count XOR the job
// context's server handle) in lowercase hexadecimal, and the filter's
// extensions, and are created exclusively (mode 0600): nothing that is
// already there is opened, followed or deleted. A font file holds every font
// of the document so far; a page whose fonts did not change since the last
// font file names that one and writes none. The spool section is held only
// inside each call that touches the files.
class PageSpool {
public:
    // The extensions include their dot.
    PageSpool(const char* pageExtension, const char* fontExtension);
    ~PageSpool();
    PageSpool(const PageSpool&) = delete;
    PageSpool& operator=(const PageSpool&) = delete;

    // Forgets the last document and starts one: the page count goes to 0 and
    // the replay list holds `documentStart`. False when the document start
    // has no job context, which the spooling needs.
    bool startDocument(GDocumentStart* documentStart);
    // Names the page by the current page count (the filter counts), creates
    // its files and a page list holding what was held since the last page,
    // the page start and a null command. 0, or kCannotSpool after dropping
    // the spool.
    [[nodiscard]] uint16_t startPage(GPageStart* pageStart);
    // Stores a command of the open page. False after dropping the spool.
    [[nodiscard]] bool store(const MHandle<GCommand>& command);
    // Keeps a command that came between pages for the next page list, or
    // for insertHeld.
    void hold(const MHandle<GCommand>& command);
    // Stores the page end, closes the page list, appends it to the pages
    // and saves the job's fonts beside it when they changed. 0, or
    // kCannotSpool: after dropping the spool when the list failed, keeping it
    // when the fonts could not be saved.
    [[nodiscard]] uint16_t endPage(GPageEnd* pageEnd);
    // kCannotSpool when a page on disk cannot be read back (damaged, empty or
    // gone), else 0.
    [[nodiscard]] uint16_t checkPages();
    // Keeps a command of the document being spooled: held when it comes
    // between pages (it goes ahead of the next page or the closing command),
    // stored when it comes inside one. The filter answers the result on: no
    // command, or an error command with kCannotSpool when the page could not
    // take it, after which the spool is dropped and `dropped` called for the
    // filter to drop what it keeps beside it.
    [[nodiscard]] MHandle<GCommand> keep(const MHandle<GCommand>& command, const std::function<void()>& dropped);
    // The answer to a closing command that the filter has seen: the replay
    // list, or the command itself when the list went on before. With
    // `goOn` a new empty replay list takes the pages after it.
    [[nodiscard]] MHandle<GCommand> replayAt(const MHandle<GCommand>& closing, bool goOn);
    // Inserts the commands held since the last page into `list`.
    void insertHeld(GCommandComposite& list);
    // Empties the pages (a page list whose last holder they were deletes its
    // file), drops the replay list, the open page and the held commands; the
    // next page writes a font file of its own.
    void drop();

    // Takes a document that an upstream spooling filter sent as one list
    // apart (see isWholeDocument): its page lists join the pages as they are,
    // each counted through `countPage`; its document start and closing
    // command go through `filter`'s processCommand, and the closing command's
    // answer is the answer (the list itself without one). A child that is
    // not part of a page while no page is open starts one.
    MHandle<GCommand> regroup(GPeripheral& filter, const MHandle<GCommand>& document,
        const std::function<void(GCommand& pageStartHolder)>& countPage);
    // A GCommandComposite made only of document starts, page lists (in
    // memory or on disk) and closing commands (document end, job abort,
    // manual-duplex marker), with at least one document start.
    static bool isWholeDocument(const GCommand& command);
    // The commands that a spooling filter acts on itself rather than keeps:
    // document start and end, page start and end, job abort and the
    // manual-duplex marker.
    static bool isBracket(RWClassID id);
    // regroup for a filter's process: the answer handed out with the
    // caller's reference, as process answers it.
    [[nodiscard]] GCommand* regroupWhole(
        GPeripheral& filter, GCommand* document, const std::function<void(GCommand& pageStartHolder)>& countPage);

    uint32_t pageCount() const { return m_pageCount; }
    void countPage() { ++m_pageCount; }
    bool inPage() const { return static_cast<bool>(m_currentPage); }
    std::vector<MHandle<GCommand>>& pages() { return m_pages; }
    // Null once handed on.
    GCommandComposite* replayList() const { return m_replayList.get(); }
    MHandle<GCommand> takeReplayList();
    // A new empty replay list in place of the last one.
    void newReplayList();
    GJobContext* jobContext() const { return m_jobContext; }
    void forgetJobContext() { m_jobContext = nullptr; }
    const std::string& pageFileName() const { return m_pageFileName; }
    // The font file that the last page names.
    const std::string& fontFileName() const { return m_fontFileName; }

    static constexpr uint16_t kCannotSpool = 2;

private:
    uint16_t saveFonts();
    void forgetFontFile();

    const std::string m_pageExtension;
    const std::string m_fontExtension;
    std::string m_directory;
    std::string m_pageNumberText;
    std::string m_pageFileName;
    std::string m_fontFileName;         // the last font file written
    std::vector<uint32_t> m_fontStamp;  // the fonts' content stamp in it
    std::vector<MHandle<GCommand>> m_pages;
    MHandle<GCommandComposite> m_replayList;
    MHandle<GCommandCompositeOnDisk> m_currentPage;
    std::vector<MHandle<GCommand>> m_held;
    uint32_t m_pageCount = 0;
    GJobContext* m_jobContext = nullptr;  // borrowed for the document
};
