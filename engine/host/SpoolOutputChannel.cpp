/*
 * Sends a channel's bytes to the spooler as one raw print job. open gets a printer handle, starts
 * the job and only then opens the base channel; write needs both the open state and the handle.
 * close and abort both give the handle back.
 */
#include "engine/host/SpoolOutputChannel.h"

#include "platform/spooler/Winspool.h"

namespace kv::host {

SpoolOutputChannel::SpoolOutputChannel(std::u16string printerName, const RWWString& channelName)
    : GOutputChannel(channelName), m_printerName(std::move(printerName))
{ }

SpoolOutputChannel::~SpoolOutputChannel()
{
    if (isOpen()) (void)close();
    closePrinter();
}

uint16_t SpoolOutputChannel::open(const RWWString& jobName, int pjl)
{
    // An aborted channel is refused too, since its state is no longer closed.
    if (state() != eState_Closed || m_printer != nullptr) return 1;
    resetWritten();
    std::u16string printer = m_printerName;
    PRINTER_DEFAULTSW defaults {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printer.data(), &m_printer, &defaults)) {
        m_printer = nullptr;
        return 1;
    }
    std::u16string document = jobName.str();
    std::u16string dataType = u"RAW";
    DOC_INFO_1W info {document.data(), nullptr, dataType.data()};
    m_jobId = StartDocPrinterW(m_printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (m_jobId == 0) {
        // Without this the leftover handle would make the next open fail.
        closePrinter();
        return 1;
    }
    return GOutputChannel::open(jobName, pjl);
}

uint16_t SpoolOutputChannel::write(const void* bytes, uint32_t length, uint32_t& written)
{
    written = 0;
    if (!isOpen() || m_printer == nullptr) return 1;
    DWORD count = 0;
    const BOOL ok = WritePrinter(m_printer, const_cast<void*>(bytes), length, &count);
    // The accepted bytes are reported and counted even when the write fails or falls short.
    written = count;
    countWritten(count);
    return ok && count == length ? 0 : kWriteFailed;
}

uint16_t SpoolOutputChannel::close()
{
    if (!isOpen()) return 1;
    // The base closes first, while the job can still take bytes. A failure here does not stop the
    // job from being ended and the handle closed.
    const uint16_t framing = GOutputChannel::close();
    const BOOL ended = EndDocPrinter(m_printer);
    closePrinter();
    return framing != 0 || !ended ? 1 : 0;
}

uint16_t SpoolOutputChannel::abort()
{
    if (isOpen()) (void)AbortPrinter(m_printer);
    closePrinter();
    setState(eState_Aborted);
    return 0;
}

bool SpoolOutputChannel::isGood() const { return state() != eState_Aborted && (!isOpen() || m_printer != nullptr); }

void SpoolOutputChannel::closePrinter()
{
    if (m_printer != nullptr) (void)ClosePrinter(m_printer);
    m_printer = nullptr;
}

}  // namespace kv::host
