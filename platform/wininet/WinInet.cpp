/*
 * Offers a small WinINet-style HTTP client on top of libcurl: plain GET requests over HTTP/1.0. A
 * session handle leads to a connection handle and that to a request handle; each step copies the
 * strings it needs, so a child keeps working after its parent is closed. Sending a request runs
 * the transfer until the response head is complete, and only then can its status and length be
 * queried and its body read. No background thread is involved: the transfer moves on only inside
 * pump, called while sending or reading, and libcurl's callbacks fill the request from there.
 */
#include "platform/wininet/WinInet.h"

#include "platform/win/Handles.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <strings.h>

using kv::platform::KernelObject;

namespace {

constexpr long kConnectTimeoutMs = 10000;
constexpr auto kWaitLimit = std::chrono::seconds(30);  // for the head, and for each read
constexpr int kPollSliceMs = 100;
constexpr size_t kMaxHostLength = 255;
constexpr size_t kMaxPathLength = 4096;

// libcurl's process-wide state, made once and released when the library goes.
struct CurlGlobal {
    bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    ~CurlGlobal()
    {
        if (ok) curl_global_cleanup();
    }
};

bool curlReady()
{
    // Initialised on the first call, once even when threads race. A failure is remembered, so
    // every later InternetOpenA fails too.
    static CurlGlobal global;
    return global.ok;
}

struct Session : KernelObject {
    // These handles share the table with other kernel objects, but must go through
    // InternetCloseHandle.
    bool closableByCloseHandle() const override { return false; }
    std::string agent;
};

struct Connection : KernelObject {
    bool closableByCloseHandle() const override { return false; }
    std::string agent;
    std::string host;
    unsigned port = 80;
};

struct Request : KernelObject {
    bool closableByCloseHandle() const override { return false; }
    // Runs when the last reference drops, so never during a call on the request, which holds its
    // own. The easy handle leaves the multi handle before either is cleaned up, and the header
    // list goes last because libcurl only borrows it. A request that was never sent has nothing to
    // release here.
    ~Request() override
    {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        if (headerList) curl_slist_free_all(headerList);
    }

    std::mutex mutex;  // one call at a time on a request
    // Set when the handle is closed, also while another thread waits in a
    // call on it: that call ends within one poll slice.
    std::atomic<bool> closed {false};
    std::string url;
    std::string agent;
    std::string accept;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    // A request can be sent once; this stays set even when sending fails.
    bool sent = false;
    // Set at the blank line that ends a head with a status of 200 or above; queries and reads
    // depend on it.
    bool headDone = false;
    // The transfer has ended, well or badly; result tells which.
    bool finished = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    bool hasLength = false;
    uint64_t contentLength = 0;
    std::string body;  // arrived and not yet read
    // Offset in body of the first byte not yet handed out, never beyond its size. When it reaches
    // the size, the next read empties the buffer.
    size_t bodyRead = 0;
};

// A host name or IPv4 address, optionally with ":port".
bool splitServer(std::string_view server, INTERNET_PORT port, std::string& host, unsigned& hostPort)
{
    size_t colon = server.find(':');
    std::string_view name = server.substr(0, colon);
    // The name goes into the request's URL unescaped, so the checks here and in the loop keep out
    // characters such as '/' and '@' that would change the URL's meaning.
    if (name.empty() || name.size() > kMaxHostLength || name.front() == '-' || name.front() == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    hostPort = port ? port : 80;
    if (colon != std::string_view::npos) {
        std::string_view digits = server.substr(colon + 1);
        // A port may come from the argument or from the text, not both: "example.com:8080" with
        // port 0 gives 8080, with port 80 it is refused. Five digits at most also keep the sum
        // below from overflowing.
        if (port || digits.empty() || digits.size() > 5) return false;
        unsigned value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        hostPort = value;
    }
    host = name;
    return true;
}

// The path is appended to the URL as it stands, so blanks, control characters and bytes beyond
// ASCII are refused; a caller has to percent-encode them first.
bool validPath(std::string_view path)
{
    if (path.empty() || path.front() != '/' || path.size() > kMaxPathLength) return false;
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || u >= 0x80) return false;
    }
    return true;
}

// Called by libcurl from within pump, on the thread that holds the request's mutex. Returning less
// than the full byte count would make libcurl abort the transfer.
size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Request*>(user);
    r->body.append(data, size * count);
    return size * count;
}

// libcurl passes one complete header line per call, line end included. Status and length are taken
// as the lines go by; other headers are ignored.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<Request*>(user);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A status line starts a new head and discards what an earlier, interim one left. From
        // "HTTP/1.0 200 OK" the up to three digits after the first space give 200.
        r->hasLength = false;
        r->status = 0;
        size_t space = line.find(' ');
        if (space != std::string_view::npos)
            for (size_t i = space + 1;
                 i < line.size() && i < space + 4 && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
                r->status = r->status * 10 + (line[i] - '0');
    } else if (line.empty()) {
        // The blank line after an interim 1xx response does not count; the final head is still to
        // come.
        if (r->status >= 200) r->headDone = true;
    } else if (line.size() > 15 && strncasecmp(line.data(), "Content-Length:", 15) == 0) {
        std::string_view value = line.substr(15);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        uint64_t length = 0;
        // Eighteen digits always fit in 64 bits, so the sum cannot overflow. A longer value, or
        // one with anything but digits, is treated as if the header were absent.
        bool ok = !value.empty() && value.size() <= 18;
        for (char c : value)
            if (c >= '0' && c <= '9')
                length = length * 10 + static_cast<uint64_t>(c - '0');
            else
                ok = false;
        r->hasLength = ok;
        r->contentLength = ok ? length : 0;
    }
    return size * count;
}

// Lets the transfer go on until ready() or the end of the transfer or the
// time limit or the handle's closing. False on the time limit (with
// ERROR_INTERNET_TIMEOUT) and on the closing (ERROR_INTERNET_OPERATION_CANCELLED).
template <class Ready>
bool pump(Request& r, Ready ready)
{
    // The limit starts afresh with each call, so it bounds one wait and not the whole download.
    auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    for (;;) {
        if (r.closed) {
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return false;
        }
        int running = 0;
        curl_multi_perform(r.multi, &running);
        int left = 0;
        // Draining the messages before the test below lets the end of the transfer be noticed in
        // the same round.
        while (CURLMsg* message = curl_multi_info_read(r.multi, &left))
            if (message->msg == CURLMSG_DONE) {
                r.finished = true;
                r.result = message->data.result;
            }
        // True can also mean that the transfer ended without ready() ever holding, so callers must
        // test their condition again.
        if (ready() || r.finished) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            SetLastError(ERROR_INTERNET_TIMEOUT);
            return false;
        }
        // Returns early when a socket has something to do; otherwise the slice bounds how long a
        // closed handle or a passed deadline goes unnoticed.
        curl_multi_poll(r.multi, nullptr, 0, kPollSliceMs, nullptr);
    }
}

LONG errorOf(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
        return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
        return ERROR_INTERNET_TIMEOUT;
    case CURLE_URL_MALFORMAT:
        return ERROR_INTERNET_INVALID_URL;
    default:
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
}

// Tells a live handle of the wrong kind from a value that is no live handle, and sets the last
// error to match. The returned pointer keeps the object alive even if another thread closes the
// handle meanwhile.
template <class T>
std::shared_ptr<T> handleOf(HINTERNET handle)
{
    auto object = kv::platform::lookupHandleAs<T>(handle);
    if (!object)
        SetLastError(kv::platform::lookupHandle(handle) ? ERROR_INTERNET_INCORRECT_HANDLE_TYPE : ERROR_INVALID_HANDLE);
    return object;
}

HINTERNET issue(std::shared_ptr<KernelObject> object)
{
    HANDLE handle = kv::platform::insertHandle(std::move(object));
    if (!handle) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return handle;
}

// Builds the libcurl handles for one transfer. When a step fails, what was already made stays in
// the request and its destructor releases it. The callbacks receive the request's address, so the
// object must stay where it is for as long as the handles exist.
bool setUp(Request& r)
{
    r.easy = curl_easy_init();
    r.multi = curl_multi_init();
    if (!r.easy || !r.multi) return false;
    // libcurl does not copy this list, so the request has to own it until the easy handle is gone.
    if (!r.accept.empty()) r.headerList = curl_slist_append(nullptr, ("Accept: " + r.accept).c_str());
    // "Expect" and friends are not wanted on a plain GET; the proxy name ""
    // turns off every proxy, including those the environment names.
    return curl_easy_setopt(r.easy, CURLOPT_URL, r.url.c_str()) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_PROTOCOLS_STR, "http") == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_PROXY, "") == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_NOPROXY, "*") == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0)) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_USERAGENT, r.agent.c_str()) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_HTTPHEADER, r.headerList) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_WRITEDATA, &r) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
        curl_easy_setopt(r.easy, CURLOPT_HEADERDATA, &r) == CURLE_OK &&
        curl_multi_add_handle(r.multi, r.easy) == CURLM_OK;
}

// Answers a number as a DWORD or as decimal text. For text, a buffer that is missing or too small
// gets the needed size with the terminator, while success reports the length without it: status
// 200 needs 4 bytes and then reports 3.
bool answerNumber(uint64_t value, bool asNumber, LPVOID buffer, LPDWORD bufferLength)
{
    if (!bufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (asNumber) {
        // A length beyond 32 bits is refused instead of being cut off; the caller can still ask
        // for it as text.
        if (value > UINT32_MAX) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        if (!buffer || *bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return false;
        }
        auto number = static_cast<DWORD>(value);
        std::memcpy(buffer, &number, sizeof number);
        *bufferLength = sizeof number;
        return true;
    }
    std::string text = std::to_string(value);
    if (!buffer || *bufferLength < text.size() + 1) {
        *bufferLength = static_cast<DWORD>(text.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *bufferLength = static_cast<DWORD>(text.size());
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HINTERNET InternetOpenA(LPCSTR agent, DWORD, LPCSTR, LPCSTR, DWORD)
{
    if (!curlReady()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto session = std::make_shared<Session>();
    session->agent = agent ? agent : "";
    // The agent becomes a header line, and a line break in it would start another header.
    if (session->agent.find_first_of("\r\n") != std::string::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return issue(session);
}

__attribute__((visibility("default"))) HINTERNET InternetConnectA(HINTERNET sessionHandle, LPCSTR server,
    INTERNET_PORT port, LPCSTR user, LPCSTR password, DWORD service, DWORD, uintptr_t)
{
    auto session = handleOf<Session>(sessionHandle);
    if (!session) return nullptr;
    // Empty strings for user and password count as none given.
    if (service != INTERNET_SERVICE_HTTP || (user && *user) || (password && *password)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->agent = session->agent;
    if (!server || !splitServer(server, port, connection->host, connection->port)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    return issue(connection);
}

__attribute__((visibility("default"))) HINTERNET HttpOpenRequestA(HINTERNET connectionHandle, LPCSTR verb,
    LPCSTR object, LPCSTR version, LPCSTR, LPCSTR* acceptTypes, DWORD, uintptr_t)
{
    auto connection = handleOf<Connection>(connectionHandle);
    if (!connection) return nullptr;
    // A null verb or version stands for GET and HTTP/1.0, the only values accepted.
    if ((verb && std::strcmp(verb, "GET") != 0) || (version && std::strcmp(version, "HTTP/1.0") != 0)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (!object || !validPath(object)) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto request = std::make_shared<Request>();
    request->url = "http://" + connection->host + ":" + std::to_string(connection->port) + object;
    request->agent = connection->agent;
    for (size_t i = 0; acceptTypes && acceptTypes[i] && i < 64; ++i) {
        std::string_view type(acceptTypes[i]);
        // A type with a line break is left out and the request still opens, since the break would
        // otherwise split the header.
        if (type.find_first_of("\r\n") != std::string_view::npos) continue;
        if (!request->accept.empty()) request->accept += ", ";
        request->accept += type;
    }
    return issue(request);
}

__attribute__((visibility("default"))) BOOL HttpSendRequestA(
    HINTERNET requestHandle, LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength)
{
    auto request = handleOf<Request>(requestHandle);
    if (!request) return FALSE;
    // Taken after the lookup and held through the whole wait, so a second call on the same request
    // queues behind this one. InternetCloseHandle does not take it and can therefore interrupt the
    // wait.
    std::lock_guard<std::mutex> lock(request->mutex);
    if ((headers && *headers && headersLength) || (optional && optionalLength) || request->sent) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Set before the setup, so that a second call cannot overwrite the libcurl handles of a failed
    // first one.
    request->sent = true;
    if (!setUp(*request)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    Request& r = *request;
    // pump has already set the last error when it returns false.
    if (!pump(r, [&] { return r.headDone; })) return FALSE;
    // The transfer ended before a full head arrived. If libcurl calls that a success, a receive
    // error stands in for it, so the caller still gets a failure code. A complete head with status
    // 404, by contrast, counts as sent.
    if (!r.headDone) {
        SetLastError(errorOf(r.result == CURLE_OK ? CURLE_RECV_ERROR : r.result));
        return FALSE;
    }
    return TRUE;
}

__attribute__((visibility("default"))) BOOL HttpQueryInfoA(
    HINTERNET requestHandle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD)
{
    auto request = handleOf<Request>(requestHandle);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->mutex);
    if (!request->headDone) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool asNumber = infoLevel & HTTP_QUERY_FLAG_NUMBER;
    // The low 16 bits choose the item; the flags lie above them.
    switch (infoLevel & 0xFFFF) {
    case HTTP_QUERY_CONTENT_LENGTH:
        if (!request->hasLength) {
            SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
            return FALSE;
        }
        return answerNumber(request->contentLength, asNumber, buffer, bufferLength) ? TRUE : FALSE;
    case HTTP_QUERY_STATUS_CODE:
        return answerNumber(static_cast<uint64_t>(request->status), asNumber, buffer, bufferLength) ? TRUE : FALSE;
    default:
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
}

__attribute__((visibility("default"))) BOOL InternetReadFile(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read)
{
    // Cleared before any check, so a failed read reports zero bytes.
    if (read) *read = 0;
    auto request = handleOf<Request>(file);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> lock(request->mutex);
    Request& r = *request;
    if (!read || (!buffer && toRead) || !r.headDone) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (toRead == 0) return TRUE;
    // Bytes already buffered are handed out without running the transfer. Only when all are used
    // up does the call wait, for at least one new byte or the end.
    if (r.bodyRead == r.body.size()) {
        r.body.clear();
        r.bodyRead = 0;
        if (!r.finished && !pump(r, [&] { return !r.body.empty(); })) return FALSE;
        // An error shows only once every byte that arrived has been read. A transfer that breaks
        // after 500 bytes first delivers those 500, and the read after them fails.
        if (r.body.empty() && r.finished && r.result != CURLE_OK) {
            SetLastError(errorOf(r.result));
            return FALSE;
        }
    }
    // May be less than asked for, so callers loop. TRUE with zero bytes for a nonzero request
    // means the body has ended.
    size_t n = std::min<size_t>(toRead, r.body.size() - r.bodyRead);
    std::memcpy(buffer, r.body.data() + r.bodyRead, n);
    r.bodyRead += n;
    *read = static_cast<DWORD>(n);
    return TRUE;
}

__attribute__((visibility("default"))) BOOL InternetCloseHandle(HINTERNET handle)
{
    auto object = kv::platform::lookupHandle(handle);
    auto request = std::dynamic_pointer_cast<Request>(object);
    if (!std::dynamic_pointer_cast<Session>(object) && !std::dynamic_pointer_cast<Connection>(object) && !request) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Set without the request's mutex, which a waiting call may hold for many seconds. That call
    // sees the flag, fails as cancelled and drops the last reference, which destroys the request.
    if (request) request->closed = true;
    return kv::platform::removeHandle(handle) ? TRUE : FALSE;
}

__attribute__((visibility("default"))) HINTERNET InternetOpenUrlA(HINTERNET, LPCSTR, LPCSTR, DWORD, DWORD, uintptr_t)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
}

__attribute__((visibility("default"))) BOOL InternetCheckConnectionA(LPCSTR, DWORD, DWORD)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// Answers success without touching the network.
__attribute__((visibility("default"))) DWORD InternetAttemptConnect(DWORD) { return ERROR_SUCCESS; }
}
