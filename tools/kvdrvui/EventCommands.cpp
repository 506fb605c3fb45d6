/*
 * Plays the part of the spooler and of a printing application towards a printer's driver library:
 * it sends a printer event, asks whether a DEVMODE may print, or runs a small job through the
 * document events. Each command parses or checks its input where it can, opens a DriverInterface,
 * looks up its entry and prints the driver's answers. The job draws into an image device context
 * and reads back that context's recorded calls and the job hook journal to show what the driver
 * did. An unexpected answer sets the exit status to 1 but does not stop the job.
 */
#include "tools/kvdrvui/EventCommands.h"

#include "driverui/DevModeLayout.h"
#include "platform/dc/DeviceContext.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PrintableName.h"
#include "platform/jobhook/JobHookJournal.h"
#include "platform/spooler/Winddiui.h"
#include "platform/text/TextConversion.h"
#include "tools/kvdrvui/DriverInterface.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using DocumentEventProc = int (*)(HANDLE, HDC, int, ULONG, void*, ULONG, void*);
using JobPropertiesProc = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using PrinterEventProc = BOOL (*)(LPWSTR, INT, DWORD, LPARAM);
using QueryPrintProc = BOOL (*)(DEVQUERYPRINT_INFO*);

// Counted in UTF-16 units, not bytes.
constexpr size_t kCheckMessageChars = 256;

// The size of the image device context in pixels; the page's background and frame are derived from
// it.
constexpr int kJobWidth = 850;
constexpr int kJobHeight = 1100;
// jobPageCount also accepts at most two digits, so a limit above 99 needs a change there as well.
constexpr int kJobMaxPages = 99;
constexpr size_t kJobLargestDevMode = 65536;

std::string jobPrintable(const std::string& text) { return kv::platform::printableName(text); }

// The DEVMODE of the file, or the printer's current one; empty on failure
// with one line on `err`.
std::vector<uint8_t> jobDevMode(
    kvdrvui::DriverInterface& driver, const std::optional<fs::path>& file, std::ostream& err)
{
    std::vector<uint8_t> devmode;
    if (file) {
        const auto content = kv::platform::readWholeFile(*file, kJobLargestDevMode);
        if (!content) {
            err << "kvdrvui: cannot read " << jobPrintable(file->string()) << '\n';
            return {};
        }
        devmode.assign(content->begin(), content->end());
    } else {
        auto properties = driver.entry<JobPropertiesProc>("DrvDocumentProperties");
        // With no buffers and mode 0 the entry answers the size its DEVMODE needs. A missing entry
        // counts as size 0 and ends in the message below.
        const LONG size = properties ? properties(nullptr, driver.printer(), driver.name(), nullptr, nullptr, 0) : 0;
        if (size > 0) {
            devmode.resize(static_cast<size_t>(size));
            // A failed second call empties the buffer, so that zeros are not taken for a DEVMODE.
            if (properties(nullptr, driver.printer(), driver.name(), reinterpret_cast<DEVMODEW*>(devmode.data()),
                    nullptr, DM_OUT_BUFFER) <= 0)
                devmode.clear();
        }
        if (devmode.empty()) {
            err << "kvdrvui: the printer's DEVMODE cannot be had\n";
            return {};
        }
    }
    // The DEVMODE says how long it is: the file must hold that much.
    const size_t length = devmode.size() < DevModeLayout::kFields
        ? 0
        : size_t {DevModeLayout::getU16(devmode.data(), DevModeLayout::kSize)} +
            DevModeLayout::getU16(devmode.data(), DevModeLayout::kDriverExtraAt);
    if (length < DevModeLayout::kFields || length > devmode.size()) {
        err << "kvdrvui: " << (file ? jobPrintable(file->string()) : std::string("the printer's DEVMODE"))
            << " is not a whole DEVMODE\n";
        return {};
    }
    // Drops what follows the DEVMODE. With a public size of 220 and 1000 extra bytes, a file of
    // 1300 bytes is cut to 1220, while one of 1200 was refused above.
    devmode.resize(length);
    return devmode;
}

std::string jobHex(const uint8_t* bytes, size_t count)
{
    std::string text;
    // Room for a space, two digits and the terminator.
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", bytes[i]);
        text += pair;
    }
    return text;
}

// Saves the context's bitmap under a temporary name and renames it when it is complete, so that
// page-N.png does not appear half written. On failure `error` gets the message.
bool jobWritePage(HDC dc, const fs::path& directory, int page, std::string& error)
{
    const fs::path file = directory / ("page-" + std::to_string(page) + ".png");
    fs::path partial = file;
    partial += ".partial";
    const bool saved = kv::dc::savePng(kv::dc::targetBitmap(dc), partial);
    std::error_code ec;
    if (saved) fs::rename(partial, file, ec);
    if (!saved || ec) {
        // Reusing `ec` here is harmless to the result, as the failure has already been
        // established.
        fs::remove(partial, ec);
        error = "cannot write " + jobPrintable(file.string());
        return false;
    }
    return true;
}

// What the application draws on a page: a frame and the page's number.
void jobDrawPage(HDC dc, int page)
{
    // The same context serves all pages, so the white fill also wipes the page before.
    RECT whole {0, 0, kJobWidth, kJobHeight};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    RECT frame {50, 50, kJobWidth - 50, kJobHeight - 50};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const std::string text = "Page " + std::to_string(page);
    TextOutA(dc, 70, 70, text.c_str(), static_cast<int>(text.size()));
}

}  // namespace

namespace kvdrvui {

// Takes one of the names below or a plain number, so that events without a name can be sent too.
std::optional<int> eventNumber(const std::string& name)
{
    const struct {
        const char* name;
        int event;
    } events[] = {
        {"add-connection", PRINTER_EVENT_ADD_CONNECTION},
        {"delete-connection", PRINTER_EVENT_DELETE_CONNECTION},
        {"initialize", PRINTER_EVENT_INITIALIZE},
        {"delete", PRINTER_EVENT_DELETE},
        {"cache-refresh", PRINTER_EVENT_CACHE_REFRESH},
        {"cache-delete", PRINTER_EVENT_CACHE_DELETE},
    };
    for (const auto& e : events)
        if (name == e.name) return e.event;
    // Digits only, which rules out signs and spaces, and at most four of them, so stoi below
    // cannot overflow: the largest number is 9999.
    if (name.empty() || name.size() > 4 || name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(name);
}

// "07" gives 7; "0", "100" and "+5" give nothing. The length test also keeps stoi within range.
std::optional<int> jobPageCount(const std::string& text)
{
    if (text.empty() || text.size() > 2 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int pages = std::stoi(text);
    return pages >= 1 && pages <= kJobMaxPages ? std::optional<int>(pages) : std::nullopt;
}

// The number is worked out before the printer is opened, so a wrong name fails without loading the
// driver.
int runEvent(const std::string& printer, const std::string& name, std::ostream& out, std::ostream& err)
{
    const auto event = eventNumber(name);
    if (!event) {
        err << "kvdrvui: no printer event is called " << jobPrintable(name) << '\n';
        return 1;
    }
    DriverInterface driver(printer, err);
    if (!driver.ready()) return 1;
    auto printerEvent = driver.entry<PrinterEventProc>("DrvPrinterEvent");
    if (printerEvent == nullptr) {
        err << "kvdrvui: KVDRVUI has no DrvPrinterEvent\n";
        return 1;
    }
    const BOOL answer = printerEvent(driver.name(), *event, 0, 0);
    out << "DrvPrinterEvent " << name << " (" << *event << "): " << answer << '\n';
    return answer ? 0 : 1;
}

// The DEVMODE comes from the file in every case, never from the printer, because the path is not
// optional here.
int runCheck(const std::string& printer, const fs::path& file, std::ostream& out, std::ostream& err)
{
    DriverInterface driver(printer, err);
    if (!driver.ready()) return 1;
    auto queryPrint = driver.entry<QueryPrintProc>("DevQueryPrintEx");
    if (queryPrint == nullptr) {
        err << "kvdrvui: KVDRVUI has no DevQueryPrintEx\n";
        return 1;
    }
    std::vector<uint8_t> devmode = jobDevMode(driver, file, err);
    if (devmode.empty()) return 1;
    std::u16string message(kCheckMessageChars, u'\0');
    DEVQUERYPRINT_INFO info {sizeof(DEVQUERYPRINT_INFO), 1, driver.printer(),
        reinterpret_cast<DEVMODEW*>(devmode.data()), message.data(), static_cast<DWORD>(2 * kCheckMessageChars), 0};
    const BOOL answer = queryPrint(&info);
    out << "DevQueryPrintEx: " << answer;
    // Converts up to the first zero; the buffer starts zeroed, so a driver that refuses without a
    // reason gives an empty text.
    if (!answer) out << ": " << jobPrintable(kv::platform::utf16ToUtf8(message.c_str()));
    out << '\n';
    return answer ? 0 : 1;
}

// Sends the events in the order a printing application causes them, from before the device context
// is created until it is deleted. The picture directory is checked first, so a wrong path does not
// start a job.
int runJob(const std::string& printer, const JobRequest& request, std::ostream& out, std::ostream& err)
{
    const int pages = request.pages;
    const std::optional<fs::path>& devmodeFile = request.devmode;
    const std::optional<fs::path>& pictures = request.pictures;
    if (pictures && !fs::is_directory(*pictures)) {
        err << "kvdrvui: no directory " << jobPrintable(pictures->string()) << '\n';
        return 1;
    }
    DriverInterface driver(printer, err);
    if (!driver.ready()) return 1;
    auto documentEvent = driver.entry<DocumentEventProc>("DrvDocumentEvent");
    if (documentEvent == nullptr) {
        err << "kvdrvui: KVDRVUI has no DrvDocumentEvent\n";
        return 1;
    }
    std::vector<uint8_t> devmode = jobDevMode(driver, devmodeFile, err);
    if (devmode.empty()) return 1;
    HDC dc = kv::dc::createImageDC(kJobWidth, kJobHeight);
    if (dc == nullptr) {
        err << "kvdrvui: no device context\n";
        return 1;
    }
    // The journal may already hold entries, so only those added after this point are printed at
    // the end.
    const size_t journalBefore = kv::platform::jobHookJournal().size();

    // Turned off by any unexpected answer or failed picture and never turned on again; it decides
    // the exit status.
    bool expected = true;
    // Sends one event, prints its answer and compares it with the wanted one. The job goes on
    // after a mismatch, so the output shows all the later answers as well.
    const auto send = [&](const char* name, int code, void* input, ULONG inSize, void* output, ULONG outSize,
                          int wanted) {
        const int answer = documentEvent(driver.printer(), dc, code, inSize, input, outSize, output);
        out << name << ' ' << answer << '\n';
        if (answer != wanted) expected = false;
        return answer;
    };

    // The driver stores a pointer to its own DEVMODE here; it stays null if the driver supplies
    // none.
    DEVMODEW* copy = nullptr;
    DOCEVENT_CREATEDCPRE created {nullptr, driver.name(), reinterpret_cast<DEVMODEW*>(devmode.data()), FALSE};
    send("CREATEDCPRE", DOCUMENTEVENT_CREATEDCPRE, &created, sizeof created, &copy, sizeof copy, DOCUMENTEVENT_SUCCESS);
    if (copy != nullptr) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(copy);
        // Six bytes: four of application flags and two of time zone. The range in the label is
        // fixed text and does not follow kAppFlags.
        out << "  copy 256..261: " << jobHex(bytes + DevModeLayout::kAppFlags, 6) << " (flags 0x" << std::hex
            << DevModeLayout::getU32(bytes, DevModeLayout::kAppFlags) << std::dec << ", time zone "
            << DevModeLayout::getI16(bytes, DevModeLayout::kTimeZone) << ")\n";
    }
    // Hands the copy back to the driver, which may release it now, so it has to be printed before
    // this event and not touched after it.
    send("CREATEDCPOST", DOCUMENTEVENT_CREATEDCPOST, &copy, sizeof copy, nullptr, 0, DOCUMENTEVENT_SUCCESS);

    std::u16string documentName = u"kvdrvui job";
    DOCINFOW document {sizeof(DOCINFOW), documentName.c_str(), nullptr, nullptr, 0};
    // The event takes the address of a pointer to the document info, which is why the size passed
    // is that of a pointer.
    DOCINFOW* documentPointer = &document;
    send("STARTDOC", DOCUMENTEVENT_STARTDOC, &documentPointer, sizeof documentPointer, nullptr, 0,
        DOCUMENTEVENT_SUCCESS);
    // From STARTDOCPOST on the wanted answer is 0 for the events around the document, while the
    // page events still have to report success.
    send("STARTDOCPOST", DOCUMENTEVENT_STARTDOCPOST, &documentPointer, sizeof documentPointer, nullptr, 0, 0);
    std::string error;
    for (int page = 1; page <= pages; ++page) {
        send("STARTPAGE", DOCUMENTEVENT_STARTPAGE, nullptr, 0, nullptr, 0, DOCUMENTEVENT_SUCCESS);
        jobDrawPage(dc, page);
        // Taken after the page is drawn, so the application's own TextOut is not listed, only what
        // the driver calls during ENDPAGE.
        const size_t callsBefore = kv::dc::recordedCalls(dc).size();
        send("ENDPAGE", DOCUMENTEVENT_ENDPAGE, nullptr, 0, nullptr, 0, DOCUMENTEVENT_SUCCESS);
        const auto calls = kv::dc::recordedCalls(dc);
        for (size_t i = callsBefore; i < calls.size(); ++i)
            if (calls[i].rfind("ExtEscape", 0) == 0 || calls[i].rfind("TextOut", 0) == 0)
                out << "  " << calls[i] << '\n';
        // Saved after ENDPAGE, so the picture includes what the driver drew in that event. After
        // the first failure no more pictures are tried, but the remaining pages are still sent.
        if (pictures && error.empty() && !jobWritePage(dc, *pictures, page, error)) expected = false;
    }
    const size_t callsBefore = kv::dc::recordedCalls(dc).size();
    send("ENDDOCPRE", DOCUMENTEVENT_ENDDOCPRE, nullptr, 0, nullptr, 0, 0);
    const auto calls = kv::dc::recordedCalls(dc);
    // Only the escapes are listed here, not the text output as for a page.
    for (size_t i = callsBefore; i < calls.size(); ++i)
        if (calls[i].rfind("ExtEscape", 0) == 0) out << "  " << calls[i] << '\n';
    send("ENDDOCPOST", DOCUMENTEVENT_ENDDOCPOST, nullptr, 0, nullptr, 0, 0);
    send("DELETEDC", DOCUMENTEVENT_DELETEDC, nullptr, 0, nullptr, 0, 0);
    // The context is deleted after the DELETEDC event, which still receives it.
    DeleteDC(dc);

    const auto journal = kv::platform::jobHookJournal();
    out << "job hooks:" << (journal.size() > journalBefore ? "" : " none") << '\n';
    for (size_t i = journalBefore; i < journal.size(); ++i)
        out << "  " << journal[i] << '\n';
    // Held back until here, so the failure of a picture does not cut the report of the job short.
    if (!error.empty()) err << "kvdrvui: " << error << '\n';
    return expected ? 0 : 1;
}

}  // namespace kvdrvui
