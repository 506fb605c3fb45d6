#pragma once
#include "engine/device/GPeripheral.h"
#include "engine/driver/PageSpool.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <vector>

// Prints a two-sided document on a printer without a duplex unit
// (configuration: eAttr_DuplexUnit 0, eAttr_PrintOnBackSide not 0; the
// document asks for eAttr_Duplex). The printer is told to print one side;
// every page is spooled to disk. At the manual-duplex marker the document
// start and the pages of one side of every sheet go on; at the document end,
// after the user has put the stack back, the pages of the other side, fed
// from the reinsertion tray and, unless bound at the short edge, turned by
// 180 degrees. Which pages form each half and in which order follows from
// how the output bin stacks the sheets (its mode 1 or not) and whether the
// reinsertion tray was found. A document that ends without a marker goes on
// whole, in page order.
//
// Order kinds: 0 odd pages ascending, 1 odd descending, 2 even ascending,
// 3 even descending.
//
// Stored form: the peripheral part, version word 1, the second-pass source
// (16-bit).
class GManualDuplexFilter : public MPersistentClass<GManualDuplexFilter, GPeripheral, ClassID::GManualDuplexFilter> {
public:
    GManualDuplexFilter() = default;
    GManualDuplexFilter(int16_t secondPassSource, const int32_t& key)
        : MPersistentClass(key), m_secondPassSource(secondPassSource)
    { }
    // The peripheral part and the second-pass source; nothing spooled.
    GManualDuplexFilter(const GManualDuplexFilter& other)
        : MPersistentClass(other), m_secondPassSource(other.m_secondPassSource)
    { }
    GManualDuplexFilter& operator=(const GManualDuplexFilter& other) = delete;

    bool isEquivalent(const MPersistentObject* other) const override;
    [[nodiscard]] GCommand* process(GCommand* command) override;
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void reset() override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    GScaleFactors scaleFactors(MPersistentObject*, GState*, int32_t, int32_t*) override { return {1.0f, 1.0f}; }
    // 4 while a document is spooled, else 0.
    int32_t capabilities() const override { return m_spooling ? 4 : 0; }

    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* command) override;
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* command) override;
    [[nodiscard]] uint16_t visitManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
    [[nodiscard]] uint16_t visitPageStart(GPageStart* command) override;
    [[nodiscard]] uint16_t visitPageEnd(GPageEnd* command) override;
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* command) override;

    // The page numbers (from 1) of a half of `pages` pages, in order.
    static std::vector<uint32_t> halfPages(int32_t kind, uint32_t pages);

    int16_t secondPassSource() const { return m_secondPassSource; }
    int32_t firstHalfOrder() const { return m_firstHalfOrder; }
    int32_t secondHalfOrder() const { return m_secondHalfOrder; }
    int32_t trayCapacity() const { return m_trayCapacity; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // Counts the page; the first page plans the halves.
    void preparePageStart(GCommand& pageStart);
    // The page start of a page list (on disk or in memory) prepared in place.
    void preparePageList(GCommand& pageList);
    void planHalves();
    int32_t findReinsertTray(int16_t source);
    int32_t outputBinKind(int16_t bin) const;
    void emitHalf(int32_t kind);
    void adjustFeed(GCommand& page, bool firstEmitted);
    void dropSpool();

    int16_t m_secondPassSource = 0;
    PageSpool m_spool {".dpg", ".dft"};
    MHandle<MPersistentObject> m_firstPageState;
    int16_t m_outputBin = 0;
    int16_t m_reinsertSource = 0;
    int16_t m_duplexValue = 0;
    int32_t m_backSideMode = 0;
    int32_t m_firstHalfOrder = 0;
    int32_t m_secondHalfOrder = 0;
    bool m_spooling = false;
    bool m_firstHalfSent = false;
    int32_t m_trayCapacity = -1;
    int16_t m_firstPageSource = 0;
};

extern template class MPersistentClass<GManualDuplexFilter, GPeripheral, ClassID::GManualDuplexFilter>;
