#pragma once
#include "engine/device/GPeripheralComposite.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWCString.h"

#include <cstdint>
#include <string>

// Writes the PJL framing of every print job: the job header when the
// document starts, with the job's settings as PJL commands taken from the
// document state it shares with the printer and from the printer's
// configuration, and the trailer when the document ends. Its links are the
// add-on proxies of its own add-on settings; they see the document start and
// end only.
//
// Every text placed between double quotes or into a line (job name, panel
// message, held job name, user name, hold key) must be valid job text (see
// isJobTextValid); one that is not is left out.
//
// Stored form after the composite part: version word 1, the media list as an
// object, the job name (narrow string).
class GPJL : public MPersistentClass<GPJL, GPeripheralComposite, ClassID::GPJL> {
public:
    GPJL();
    GPJL(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);
    GPJL(const GPJL& other) = default;
    GPJL& operator=(const GPJL& other);
    ~GPJL() override;

    // Document start, end and abort reach the hooks unless the document
    // state switches PJL off (key 579 holding 0); everything else passes
    // untouched.
    [[nodiscard]] GCommand* process(GCommand* command) override;

    // Writes the job header.
    [[nodiscard]] uint16_t visitDocumentStart(GDocumentStart* object) override;
    // Writes the trailer, then closes a channel this writer owns.
    [[nodiscard]] uint16_t visitDocumentEnd(GDocumentEnd* object) override;
    // Writes no trailer; a channel this writer owns is aborted.
    [[nodiscard]] uint16_t visitJobAbort(GJobAbort* object) override;
    // Keeps a copy of the media attribute until the next header.
    [[nodiscard]] uint16_t visitMedia(GMedia* object) override;

    const RWCString& jobName() const { return m_jobName; }
    const GState& mediaList() const { return m_mediaList; }

    // 1 unless a byte is 0x00-0x08, 0x0A-0x1F or a double quote.
    static int32_t isJobTextValid(const RWCString& text);

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void addSubStates(GState* state);
    // The header text, lines in order.
    RWCString header(GDocumentStart* start);
    void passToLinks(GCommand* command);

    GState m_mediaList;
    RWCString m_jobName;
    // The panel message line the last header wrote, if any.
    std::string m_panelMessageLine;
};

extern template class MPersistentClass<GPJL, GPeripheralComposite, ClassID::GPJL>;
