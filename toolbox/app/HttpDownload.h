#pragma once
#include "platform/ui/WinUser.h"
#include "platform/wininet/WinInet.h"

#include <cstddef>
#include <mutex>
#include <string>

// Fetching one file over HTTP through the internet client library
// ("Wininet.dll", bound by name), with a progress dialog.

// Splits "http://host/path" into the host (up to the first "/" or "\" after
// "http://") and the path from that separator on, each cut to 255
// characters. False without "http://" or without a separator.
bool SplitHttpAddress(const std::string& address, std::string& host, std::string& path);

inline constexpr size_t kDefaultDownloadLimit = 1 << 20;

// What a download is asked; the worker keeps its own copy.
struct HttpDownloadRequest {
    std::string address;
    std::string target;  // empty: the address's last path part, a plain file name, in the current folder
    HWND dialog = nullptr;
    size_t limit = kDefaultDownloadLimit;
};

// Ends a transfer from another thread at once: Cancel closes the transfer's
// request, which ends a send or a read that waits for a slow server, and a
// transfer not yet sent never sends.
class HttpTransferStop {
public:
    void Cancel();
    bool Cancelled() const;

    // The transfer's side: its request, closed by Cancel while held; false
    // when the stop came first (the caller then closes the request itself).
    bool Hold(HINTERNET request, PFN_InternetCloseHandle close);
    // The transfer ends: true when the request is still the caller's to close.
    bool Release();

private:
    mutable std::mutex m_lock;
    bool m_cancelled = false;
    HINTERNET m_request = nullptr;
    PFN_InternetCloseHandle m_close = nullptr;
};

// Fetches the file as HTTP/1.0 GET with the agent "GETINKINI": a 2xx answer
// with a content length of at most the limit, read until the whole length
// arrived (each read at most a buffer's size), into a temporary beside the
// target that is renamed over it only when whole, so a failed transfer leaves
// the target as it was. The dialog's bar (1700) steps by 5 per twentieth of
// the length and its texts show the address (1702) and "0%", "5%", ... (1703);
// when the file is complete the dialog gets WM_CLOSE. A `stop` cancelled ends
// the transfer as failed, within a tenth of a second even while the server
// sends nothing. True when the file arrived.
bool HttpDownload(const HttpDownloadRequest& request, HttpTransferStop* stop = nullptr);

// Runs HttpDownload on a worker thread behind a modal progress dialog (from
// the resource module, the toolbox's when null) owned by the window, and
// waits for the worker when the dialog closes (a dialog closed early, by
// Cancel, stops the transfer at once). True when the file arrived.
bool DownloadFile(HWND owner, HMODULE resources, const std::string& address, const std::string& target,
    size_t limit = kDefaultDownloadLimit);
