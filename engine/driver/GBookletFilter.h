#pragma once
#include "engine/device/GPeripheral.h"
#include "engine/driver/GNupFilter.h"
#include "engine/driver/PageSpool.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <vector>

// Prints a document as a booklet (the document's eAttr_Booklet non-zero; 2
// for pages right to left): every page is spooled to disk, the document is
// padded with blank pages to a multiple of four, the pages are put in
// booklet order and the whole document runs through a private n-up filter
// that places two pages on each side of a two-sided sheet. The document
// start that leaves asks for the booklet paper (eAttr_BookletMedia), without
// the n-up request, and for duplex bound at the short edge (1): the sheet is
// folded across its long side, so its back turns about the short edge. (The
// n-up filter is given duplex 2, the binding of the pages as read, and swaps
// it when it turns the layout.) eAttr_BookletOption288 = 1
// prints the innermost sheet first, anything else the outermost first.
// PostScript jobs, which impose booklets themselves, pass unchanged.
//
// Stored form: the peripheral part and version word 1.
class GBookletFilter : public MPersistentClass<GBookletFilter, GPeripheral, ClassID::GBookletFilter> {
public:
    GBookletFilter() = default;
    explicit GBookletFilter(const int32_t& key) : MPersistentClass(key) { }
    // The peripheral part; a copy starts with nothing spooled.
    GBookletFilter(const GBookletFilter& other) : MPersistentClass(other) { }
    GBookletFilter& operator=(const GBookletFilter& other) = delete;

    bool isEquivalent(const MPersistentObject* other) const override;
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    // Drops the spool and the inner n-up filter, then resets the peripheral.
    void reset() override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    // The inner n-up filter's factors for the rewritten document state, after
    // which the mode word is 3 (later filters answer (0, 0)); (0, 0) for mode
    // word 3 or before a booklet document.
    GScaleFactors scaleFactors(
        MPersistentObject* documentState, GState* pageState, int32_t page, int32_t* mode) override;
    // 62 once a booklet document has started.
    int32_t capabilities() const override { return m_capabilityValue; }

    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* command) override;
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* command) override;
    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
    [[nodiscard]] uint16_t visitPageStart(GPageStart* command) override;
    [[nodiscard]] uint16_t visitPageEnd(GPageEnd* command) override;
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* command) override;

    // The order of `pages` pages (a multiple of 4, numbered from 1) on the
    // sheet sides, two by two; nothing for fewer than 4.
    static std::vector<uint32_t> outermostFirst(uint32_t pages, int16_t booklet);
    static std::vector<uint32_t> innermostFirst(uint32_t pages, int16_t booklet);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    GNupFilter& innerNupFilter();
    uint16_t closeDocument(GCommand* closing);
    void dropSpool();

    PageSpool m_spool {".pg", ".fnt"};
    MHandle<MPersistentObject> m_firstPageState;
    bool m_markerSeen = false;
    int16_t m_booklet = 0;
    int16_t m_innermostFirst = 0;
    MHandle<GNupFilter> m_nupFilter;
    MHandle<MPersistentObject> m_savedDocumentState;
    int32_t m_capabilityValue = 0;
};

extern template class MPersistentClass<GBookletFilter, GPeripheral, ClassID::GBookletFilter>;
