#pragma once
#include "engine/device/GPeripheral.h"
#include "engine/driver/PageSpool.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// Prints a document's pages from the last to the first, for a printer that
// stacks its output face up (the document's eAttr_ReversePageOrder = 1).
// Every page is spooled to disk; the document end (or the manual-duplex
// marker) is replaced by one list of the document start, the pages last to
// first and the closing command. After a marker the filter goes on spooling
// and sends the pages since the marker, reversed, ahead of the document end.
// A two-sided document (eAttr_Duplex not 0) is reversed sheet by sheet, so
// that each page keeps its side: its pages go in pairs, the last sheet
// first, after a blank back page when the count is odd. A whole document
// that an upstream spooling filter sends as one list is regrouped by its
// page lists rather than spooled again.
//
// Stored form: the peripheral part and version word 1.
class GReverseFilter : public MPersistentClass<GReverseFilter, GPeripheral, ClassID::GReverseFilter> {
public:
    GReverseFilter() = default;
    explicit GReverseFilter(const int32_t& key) : MPersistentClass(key) { }
    // The peripheral part; a copy starts with nothing spooled.
    GReverseFilter(const GReverseFilter& other) : MPersistentClass(other) { }
    GReverseFilter& operator=(const GReverseFilter& other) = delete;

    bool isEquivalent(const MPersistentObject* other) const override;
    [[nodiscard]] GCommand* process(GCommand* command) override;
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    // Drops the spool, then resets the peripheral.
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

    bool isSpooling() const { return m_spooling; }
    const PageSpool& spool() const { return m_spool; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    // Puts the pages, last first, and the closing command into the replay list.
    uint16_t replayPages(GCommand* closing);
    void dropSpool();

    PageSpool m_spool {".rpg", ".rft"};
    bool m_spooling = false;
    bool m_twoSided = false;
};

extern template class MPersistentClass<GReverseFilter, GPeripheral, ClassID::GReverseFilter>;
