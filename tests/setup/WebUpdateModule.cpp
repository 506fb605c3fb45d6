// A stand-in web-update module for the tests. It puts each driver query
// record to the HTTP server that KV_TEST_WEBUPDATE_SERVER names ("host:port")
// through Wininet.dll, as "GET /query?record=<hex of the 1168 bytes>"; a body
// "newer" means a newer driver. Download_Driver fetches "/driver.bin" into
// KV_TEST_WEBUPDATE_TARGET and answers 1 only when its SHA-256 is the hex in
// KV_TEST_WEBUPDATE_SHA256 (anything else leaves no file). Proxy_Setup
// answers KV_TEST_WEBUPDATE_READY ("0" for not ready); Force_Lang keeps its
// language, which every query path carries as "&lang=N".
#include "platform/wininet/WinInetEntries.h"

#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr size_t kRecordSize = 1168;

uint16_t g_language = 0;

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The body of a GET to the test server; false when the exchange failed.
bool fetch(const std::string& path, std::string& body)
{
    HMODULE library = LoadLibraryA("Wininet.dll");
    WinInetEntries net;
    if (!net.bind(library)) {
        if (library) FreeLibrary(library);
        return false;
    }
    bool ok = false;
    HINTERNET session = net.InternetOpenA("KVWEBUPDATE", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection = session ? net.InternetConnectA(session, environment("KV_TEST_WEBUPDATE_SERVER").c_str(), 0,
                                         nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0)
                                   : nullptr;
    HINTERNET request = connection
        ? net.HttpOpenRequestA(connection, "GET", path.c_str(), "HTTP/1.0", nullptr, nullptr, 0, 0)
        : nullptr;
    DWORD status = 0, size = sizeof status;
    if (request && net.HttpSendRequestA(request, nullptr, 0, nullptr, 0) &&
        net.HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
        status == 200) {
        char chunk[4096];
        DWORD n = 0;
        while ((ok = net.InternetReadFile(request, chunk, sizeof chunk, &n)) && n > 0)
            body.append(chunk, n);
    }
    for (HINTERNET h : {request, connection, session})
        if (h) net.InternetCloseHandle(h);
    FreeLibrary(library);
    return ok;
}

bool askNewer(const uint8_t* record)
{
    std::string path = "/query?record=";
    char hex[3];
    for (size_t i = 0; i < kRecordSize; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", record[i]);
        path += hex;
    }
    path += "&lang=" + std::to_string(g_language);
    std::string body;
    return fetch(path, body) && body == "newer";
}

std::string sha256Hex(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr)) return {};
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t Proxy_Setup() { return environment("KV_TEST_WEBUPDATE_READY") != "0"; }

__attribute__((visibility("default"))) void Force_Lang(uint16_t language) { g_language = language; }

__attribute__((visibility("default"))) int32_t Get_Latest_Driver(int32_t count, uint8_t* records, int32_t)
{
    int32_t newer = 0;
    for (int32_t i = 0; i < count; ++i)
        if (askNewer(records + static_cast<size_t>(i) * kRecordSize)) newer = 1;
    return newer;
}

__attribute__((visibility("default"))) int32_t Query_Latest_Driver(uint8_t* record) { return askNewer(record) ? 1 : 0; }

__attribute__((visibility("default"))) int32_t Download_Driver(uint8_t*, int32_t)
{
    std::string body;
    if (!fetch("/driver.bin", body) || sha256Hex(body) != environment("KV_TEST_WEBUPDATE_SHA256")) return 0;
    std::ofstream(environment("KV_TEST_WEBUPDATE_TARGET"), std::ios::binary) << body;
    return 1;
}
}
