#pragma once
#include "engine/foundation/GOutputChannel.h"
#include "platform/win/WinTypes.h"

// Where a document's bytes leave the rendering driver: every buffer goes to
// the spooler through EngWritePrinter on the device's printer handle, at
// once and without a retry. Statuses: 0 written, 1 no printer, 5 the spooler
// failed or took only part of the bytes.
class GSpoolerChannelNT final : public GOutputChannel {
public:
    static constexpr uint16_t kNoPrinter = 1;
    static constexpr uint16_t kWriteFailed = 5;

    // `printer` may be null: every write then fails.
    GSpoolerChannelNT(HANDLE printer, const RWWString& name) : GOutputChannel(name), m_printer(printer) { }

    // Without a printer `written` is left alone; otherwise it gets what the
    // spooler took, also after a short write.
    [[nodiscard]] uint16_t write(const void* bytes, uint32_t length, uint32_t& written) override;
    // Closed or open; an aborted channel is not good.
    bool isGood() const override { return state() != eState_Aborted; }

    HANDLE printer() const { return m_printer; }

private:
    HANDLE m_printer;
};
