#pragma once
// The internet client library "Wininet.dll", loaded by name: an HTTP client
// over libcurl. A session (InternetOpenA) gives a connection to one host
// (InternetConnectA), which gives requests (HttpOpenRequestA); a request is
// sent (HttpSendRequestA) and returns once the answer's head has arrived;
// its body is then read piece by piece (InternetReadFile). Only plain HTTP
// GET is served, as HTTP/1.0 with the session's agent name; no proxy is ever
// used, redirections are not followed and every wait has a time limit.
// Handles are issued by the handle table and closed with
// InternetCloseHandle, in any order. Failures answer null or FALSE with the
// reason in GetLastError.
#include "platform/win/WinTypes.h"

#include <cstdint>

using HINTERNET = void*;
using INTERNET_PORT = uint16_t;

inline constexpr DWORD INTERNET_OPEN_TYPE_PRECONFIG = 0;
inline constexpr DWORD INTERNET_OPEN_TYPE_DIRECT = 1;
inline constexpr INTERNET_PORT INTERNET_DEFAULT_PORT = 0;
inline constexpr DWORD INTERNET_SERVICE_HTTP = 3;

// Request flags; they concern caches and connections this client does not
// keep, so they are accepted and not used.
inline constexpr DWORD INTERNET_FLAG_RELOAD = 0x80000000;
inline constexpr DWORD INTERNET_FLAG_NO_CACHE_WRITE = 0x04000000;
inline constexpr DWORD INTERNET_FLAG_EXISTING_CONNECT = 0x20000000;

// HttpQueryInfoA levels, with the flag that asks for a 32-bit number instead
// of decimal text.
inline constexpr DWORD HTTP_QUERY_CONTENT_LENGTH = 5;
inline constexpr DWORD HTTP_QUERY_STATUS_CODE = 19;
inline constexpr DWORD HTTP_QUERY_FLAG_NUMBER = 0x20000000;

inline constexpr LONG ERROR_INTERNET_TIMEOUT = 12002;
inline constexpr LONG ERROR_INTERNET_INVALID_URL = 12005;
inline constexpr LONG ERROR_INTERNET_NAME_NOT_RESOLVED = 12007;
inline constexpr LONG ERROR_INTERNET_OPERATION_CANCELLED = 12017;
inline constexpr LONG ERROR_INTERNET_INCORRECT_HANDLE_TYPE = 12018;
inline constexpr LONG ERROR_INTERNET_CANNOT_CONNECT = 12029;
inline constexpr LONG ERROR_INTERNET_CONNECTION_ABORTED = 12030;
inline constexpr LONG ERROR_HTTP_HEADER_NOT_FOUND = 12150;

// The entries, bound by name.
extern "C" {
// The agent name goes out in every request's "User-Agent". The access type
// and the proxy names are not used: no proxy is ever asked.
using PFN_InternetOpenA = HINTERNET (*)(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD flags);
// The server is a host name or an IPv4 address, optionally followed by
// ":port" when the port argument is 0 (the default, 80). Only the HTTP
// service; user name and password are not supported.
using PFN_InternetConnectA = HINTERNET (*)(HINTERNET session, LPCSTR server, INTERNET_PORT port, LPCSTR user,
    LPCSTR password, DWORD service, DWORD flags, uintptr_t context);
// Verb "GET" (or null); the object is the path from its leading "/"; the
// version is "HTTP/1.0" (or null, meaning the same); the accept types make
// the "Accept" header.
using PFN_HttpOpenRequestA = HINTERNET (*)(HINTERNET connection, LPCSTR verb, LPCSTR object, LPCSTR version,
    LPCSTR referrer, LPCSTR* acceptTypes, DWORD flags, uintptr_t context);
// Extra headers and a body are refused; a request is sent once.
using PFN_HttpSendRequestA = BOOL (*)(
    HINTERNET request, LPCSTR headers, DWORD headersLength, LPVOID optional, DWORD optionalLength);
// The content length or the status code, as a number (*bufferLength at least
// 4) or as decimal text (*bufferLength: size in, length without the NUL out;
// a short buffer fails with ERROR_INSUFFICIENT_BUFFER and the size needed).
// ERROR_HTTP_HEADER_NOT_FOUND when the answer has no content length.
using PFN_HttpQueryInfoA = BOOL (*)(
    HINTERNET request, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD index);
// Up to toRead bytes of the body, fewer when fewer have arrived; 0 read at
// the end of the body. A body that ends before its announced length, or a
// connection that fails, fails the read that meets it.
using PFN_InternetReadFile = BOOL (*)(HINTERNET file, LPVOID buffer, DWORD toRead, LPDWORD read);
// Closing a request while another thread waits in a send or a read on it
// ends that call within a tenth of a second, failed with
// ERROR_INTERNET_OPERATION_CANCELLED.
using PFN_InternetCloseHandle = BOOL (*)(HINTERNET handle);
// Not supported: answers null and FALSE with ERROR_NOT_SUPPORTED.
using PFN_InternetOpenUrlA = HINTERNET (*)(
    HINTERNET session, LPCSTR url, LPCSTR headers, DWORD headersLength, DWORD flags, uintptr_t context);
using PFN_InternetCheckConnectionA = BOOL (*)(LPCSTR url, DWORD flags, DWORD reserved);
// ERROR_SUCCESS: there is no dial-up connection to make.
using PFN_InternetAttemptConnect = DWORD (*)(DWORD reserved);
}
