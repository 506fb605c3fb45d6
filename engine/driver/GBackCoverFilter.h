#pragma once
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// Ends a document with an empty back-cover page fed from a paper source of
// its own: the first page's (key 920 = 1) or the one under key 921 (key 920
// = 2). Pages pass as they come; the filter remembers the last page's state
// and, at the document end, adds a blank page when a two-sided document
// would otherwise print the cover on the back of its last sheet, then the
// cover page, which shares the last page's state with the cover's source.
class GBackCoverFilter : public MPersistentClass<GBackCoverFilter, GPeripheral, ClassID::GBackCoverFilter> {
public:
    enum Mode : int16_t {
        eMode_Off = 0,
        eMode_FirstPageSource = 1,
        eMode_OwnSource = 2
    };

    GBackCoverFilter() = default;
    explicit GBackCoverFilter(const int32_t& key) : MPersistentClass(key) { }
    GBackCoverFilter(const GBackCoverFilter& other) = default;
    GBackCoverFilter& operator=(const GBackCoverFilter& other) = delete;

    // The peripheral part, the mode, the cover's source and the duplex value.
    bool isEquivalent(const MPersistentObject* other) const override;
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    GScaleFactors scaleFactors(MPersistentObject*, GState*, int32_t, int32_t*) override { return {1.0f, 1.0f}; }
    int32_t capabilities() const override { return 0; }
    // Reads the document's choice; disables the filter without one. Answers 0.
    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* command) override;

    int32_t pageCount() const { return m_pageCount; }
    int16_t mode() const { return m_mode; }
    int16_t coverSource() const { return m_coverSource; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void startPage(const GCommand& pageStart);
    MHandle<GCommand> endDocument(const MHandle<GCommand>& documentEnd);

    MHandle<MPersistentObject> m_lastPageState;
    int32_t m_pageCount = 0;
    int16_t m_mode = eMode_Off;
    int16_t m_coverSource = 0;
    int16_t m_duplex = 0;
    int16_t m_mediaCode = 0;
};

extern template class MPersistentClass<GBackCoverFilter, GPeripheral, ClassID::GBackCoverFilter>;
