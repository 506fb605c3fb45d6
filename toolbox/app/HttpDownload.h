#pragma once
#include "platform/ui/WinUser.h"

#include <atomic>
#include <cstddef>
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

// Fetches the file as HTTP/1.0 GET with the agent "GETINKINI": a 2xx answer
// with a content length of at most the limit, read until the whole length
// arrived (each read at most a buffer's size), into a temporary beside the
// target that is renamed over it only when whole, so a failed transfer leaves
// the target as it was. The dialog's bar (1700) steps by 5 per twentieth of
// the length and its texts show the address (1702) and "0%", "5%", ... (1703);
// when the file is complete the dialog gets WM_CLOSE. `stop` is read between
// reads: set, the transfer ends as failed. True when the file arrived.
bool HttpDownload(const HttpDownloadRequest& request, const std::atomic<bool>* stop = nullptr);

// Runs HttpDownload on a worker thread behind a modal progress dialog (from
// the resource module, the toolbox's when null) owned by the window, and waits for the worker when the dialog closes (a dialog
// closed early stops the transfer). True when the file arrived.
bool DownloadFile(HWND owner, HMODULE resources, const std::string& address, const std::string& target,
    size_t limit = kDefaultDownloadLimit);
