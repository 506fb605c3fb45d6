/*
 * Fetches one file over HTTP on a worker thread while a modal dialog shows the progress.
 * DownloadFile opens the dialog, whose callback starts the worker; HttpDownload then sends the
 * request, checks the answer, writes the body to a temporary and renames that over the target.
 * Both threads share an HttpTransferStop, whose lock settles which of them closes the request
 * handle. Once the dialog has ended, DownloadFile cancels the stop, keeps taking the worker's
 * messages until it is done, and returns its result.
 */
#include "toolbox/app/HttpDownload.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ExclusiveFile.h"
#include "platform/files/PathMapping.h"
#include "platform/threads/Thread.h"
#include "platform/wininet/WinInetEntries.h"
#include "toolbox/app/CDownloadDialog.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kAgentName = "GETINKINI";
constexpr size_t kMaxAddressPart = 255;
constexpr DWORD kReadBufferSize = 4096;
constexpr DWORD kRequestFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_EXISTING_CONNECT;
constexpr int kPercentStep = 5;
constexpr DWORD kWorkerPollMs = 5;

// The handles of one transfer, closed in reverse order when it ends; the
// request only when a stop did not close it.
struct InternetHandles {
    const WinInetEntries& net;
    HttpTransferStop* stop;
    HINTERNET session = nullptr, connection = nullptr, request = nullptr;
    ~InternetHandles()
    {
        // Release also waits for a Cancel that is still closing the request, so the library is not
        // unloaded under that call.
        if (request && (!stop || stop->Release())) net.InternetCloseHandle(request);
        for (HINTERNET h : {connection, session})
            if (h) net.InternetCloseHandle(h);
    }
};

class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* name) : m_module(LoadLibraryA(name)) { }
    ~LoadedLibrary()
    {
        if (m_module) FreeLibrary(m_module);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    HMODULE module() const { return m_module; }

private:
    HMODULE m_module;
};

// The temporary the body goes into; removed unless it was put in place.
struct PendingFile {
    std::filesystem::path path;
    int fd = -1;
    // A negative fd or an empty path means that nothing is left to do for it. HttpDownload resets
    // each after the close and the rename, so the destructor does not repeat them.
    ~PendingFile()
    {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

bool writeAll(int fd, const char* data, size_t size)
{
    // A write may take less than it was given, so the loop goes on with the rest; a result of 0
    // counts as failure and cannot loop for ever.
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The target named by the address: its last path part, a plain file name.
std::string targetFromAddress(const std::string& path)
{
    size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // "/files/ink.ini?v=2" is first cut to "ink.ini?v=2" and here to "ink.ini".
    size_t query = name.find_first_of("?#");
    if (query != std::string::npos) name.resize(query);
    // These names would mean a folder or could carry a drive letter instead of naming a plain
    // file.
    if (name.empty() || name == "." || name == ".." || name.find(':') != std::string::npos) return {};
    return name;
}

void showPercent(HWND dialog, int percent)
{
    char text[8];
    std::snprintf(text, sizeof text, "%d%s", percent, "%");
    SetDlgItemTextA(dialog, CDownloadDialog::kPercentage, text);
}

}  // namespace

void HttpTransferStop::Cancel()
{
    std::lock_guard guard(m_lock);
    m_cancelled = true;
    // The close runs under the lock, so the transfer cannot pass Release in the middle of it.
    // Clearing the handle tells Release that it is gone and makes a second Cancel harmless.
    if (m_request && m_close) m_close(m_request);
    m_request = nullptr;
}

bool HttpTransferStop::Cancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

bool HttpTransferStop::Hold(HINTERNET request, PFN_InternetCloseHandle close)
{
    std::lock_guard guard(m_lock);
    // The test and the store share one lock, so a Cancel either came earlier and is seen here, or
    // comes later and finds the handle.
    if (m_cancelled) return false;
    m_request = request;
    m_close = close;
    return true;
}

bool HttpTransferStop::Release()
{
    std::lock_guard guard(m_lock);
    bool held = m_request != nullptr;
    m_request = nullptr;
    // No held request after a cancel means that Cancel took it. With no cancel the handle is still
    // the caller's, even if it was never held.
    return held || !m_cancelled;
}

bool SplitHttpAddress(const std::string& address, std::string& host, std::string& path)
{
    static const std::string kScheme = "http://";
    size_t scheme = address.find(kScheme);
    if (scheme == std::string::npos) return false;
    size_t hostStart = scheme + kScheme.size();
    size_t separator = address.find_first_of("/\\", hostStart);
    if (separator == std::string::npos) return false;
    host = address.substr(hostStart, std::min(separator - hostStart, kMaxAddressPart));
    path = address.substr(separator, kMaxAddressPart);
    return true;
}

bool HttpDownload(const HttpDownloadRequest& request, HttpTransferStop* stop)
{
    std::string host, path;
    if (!SplitHttpAddress(request.address, host, path)) return false;
    // The target is settled before the network is touched, so an unusable name costs no request.
    std::string targetName = request.target.empty() ? targetFromAddress(path) : request.target;
    std::optional<std::filesystem::path> target =
        targetName.empty() ? std::nullopt : kv::platform::hostPathOf(std::string_view(targetName));
    if (!target) return false;

    // Declared before the handles and so destroyed after them: their destructor calls functions
    // that live in this library.
    LoadedLibrary library("Wininet.dll");
    WinInetEntries net;
    if (!net.bind(library.module()) || net.InternetAttemptConnect(0) != ERROR_SUCCESS) return false;
    InternetHandles h {net, stop};
    h.session = net.InternetOpenA(kAgentName, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (!h.session) return false;
    h.connection = net.InternetConnectA(
        h.session, host.c_str(), INTERNET_DEFAULT_PORT, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    if (!h.connection) return false;
    const char* accept[] = {"*/*", nullptr};
    h.request = net.HttpOpenRequestA(h.connection, "GET", path.c_str(), "HTTP/1.0", "", accept, kRequestFlags, 0);
    if (!h.request) return false;
    // The request is handed over before it is sent, because the send itself may block and Cancel
    // must be able to end it.
    if (stop && !stop->Hold(h.request, net.InternetCloseHandle)) {
        h.stop = nullptr;  // stopped before the request went out: this side closes it
        return false;
    }
    if (!net.HttpSendRequestA(h.request, nullptr, 0, nullptr, 0)) return false;
    DWORD status = 0, length = 0, size = sizeof status;
    if (!net.HttpQueryInfoA(h.request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
        status < 200 || status > 299)
        return false;
    // The query treats size as the buffer's length on entry and overwrites it with the bytes
    // stored, so it is set again.
    size = sizeof length;
    // An answer without a content length fails here, since the loop below needs the length for the
    // percentage and for telling a whole body from a broken one.
    if (!net.HttpQueryInfoA(h.request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr) ||
        length > request.limit)
        return false;

    // Created after the answer has passed its checks, so a refused one leaves no temporary behind.
    auto created = kv::platform::createExclusiveFile(kv::platform::temporaryStem(*target));
    if (!created) return false;
    PendingFile pending;
    pending.path = created->path();
    pending.fd = created->release();

    HWND dialog = request.dialog;
    SendDlgItemMessageA(dialog, CDownloadDialog::kProgressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    SendDlgItemMessageA(dialog, CDownloadDialog::kProgressBar, PBM_SETSTEP, kPercentStep, 0);
    SetDlgItemTextA(dialog, CDownloadDialog::kAddress, request.address.c_str());
    showPercent(dialog, 0);
    SendDlgItemMessageA(
        dialog, CDownloadDialog::kAnimation, ACM_OPENA, 0, reinterpret_cast<LPARAM>(CDownloadDialog::kAnimationClip));
    SendDlgItemMessageA(dialog, CDownloadDialog::kAnimation, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF));

    uint64_t total = 0;
    int percent = 0;
    char buffer[kReadBufferSize];
    for (;;) {
        if (stop && stop->Cancelled()) return false;
        DWORD n = 0;
        if (!net.InternetReadFile(h.request, buffer, sizeof buffer, &n)) return false;
        // A successful read of zero bytes marks the end of the body.
        if (n == 0) break;
        total += n;
        // More bytes than announced end the transfer before they are written, so the temporary
        // stays within the limit checked above.
        if (total > length || !writeAll(pending.fd, buffer, n)) return false;
        // One step of 5 for each twentieth of the length that arrived.
        while (percent < 100 && total * 100 >= static_cast<uint64_t>(percent + kPercentStep) * length) {
            percent += kPercentStep;
            SendDlgItemMessageA(dialog, CDownloadDialog::kProgressBar, PBM_STEPIT, 0, 0);
            showPercent(dialog, percent);
        }
    }
    // A connection that ends early can also look like the end of the body, so the count decides.
    if (total != length) return false;
    // The data is flushed before the rename, so that after a crash the target's name does not
    // stand for content that was still unwritten.
    if (::fsync(pending.fd) != 0 || ::close(pending.fd) != 0) {
        pending.fd = -1;
        return false;
    }
    pending.fd = -1;
    if (::rename(pending.path.c_str(), target->c_str()) != 0) return false;
    // The temporary's name no longer exists, and an empty path keeps the destructor from unlinking
    // it.
    pending.path.clear();
    SendDlgItemMessageA(dialog, CDownloadDialog::kProgressBar, PBM_SETPOS, 0, 0);
    // Posted, not sent, so the worker does not wait for the dialog to close.
    PostMessageA(dialog, WM_CLOSE, 0, 0);
    return true;
}

bool DownloadFile(HWND owner, HMODULE resources, const std::string& address, const std::string& target, size_t limit)
{
    // The worker's state lives in one shared object, so it may outlive the
    // dialog's window.
    struct Shared {
        HttpDownloadRequest request;
        HttpTransferStop stop;
        std::atomic<bool> done {false};
        bool arrived = false;  // written by the worker before done
    };
    auto shared = std::make_shared<Shared>();
    shared->request = {address, target, nullptr, limit};
    std::thread worker;
    CDownloadDialog progress(
        owner,
        [&](HWND window) {
            // The window is stored before the thread starts, so the worker can read it without a
            // lock.
            shared->request.dialog = window;
            worker = std::thread([shared] {
                shared->arrived = HttpDownload(shared->request, &shared->stop);
                shared->done = true;
            });
        },
        resources);
    progress.ShowModal();
    // After a finished transfer this changes nothing in the result, since the dialog is told to
    // close after the rename.
    shared->stop.Cancel();
    // Messages the worker sends to this thread are handled while it ends.
    while (worker.joinable() && !shared->done) {
        MSG pending;
        // Peeking lets messages sent from the worker be handled while posted ones stay queued.
        // Going straight to join could leave the worker waiting in a send and this thread waiting
        // for the worker.
        PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
        Sleep(kWorkerPollMs);
    }
    // If the dialog never ran the callback there is no thread to join, and arrived is still false.
    if (worker.joinable()) worker.join();
    return shared->arrived;
}
