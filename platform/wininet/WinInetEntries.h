/*
 * Fills a table of typed function pointers from a module the caller has already loaded, so the
 * HTTP client can be called without linking to it. Call the members only after bind has answered
 * true. The table holds no reference to the module, so its owner must keep it loaded while the
 * pointers are in use.
 */
#pragma once
// The ten entries of "Wininet.dll", bound by name from a loaded module, for
// the code that loads the library itself.
#include "platform/modules/Modules.h"
#include "platform/wininet/WinInet.h"

#include <type_traits>

struct WinInetEntries {
    PFN_InternetOpenA InternetOpenA = nullptr;
    PFN_HttpQueryInfoA HttpQueryInfoA = nullptr;
    PFN_InternetReadFile InternetReadFile = nullptr;
    PFN_InternetCloseHandle InternetCloseHandle = nullptr;
    PFN_InternetOpenUrlA InternetOpenUrlA = nullptr;
    PFN_InternetConnectA InternetConnectA = nullptr;
    PFN_HttpOpenRequestA HttpOpenRequestA = nullptr;
    PFN_HttpSendRequestA HttpSendRequestA = nullptr;
    PFN_InternetAttemptConnect InternetAttemptConnect = nullptr;
    PFN_InternetCheckConnectionA InternetCheckConnectionA = nullptr;

    // True when the module has all ten.
    bool bind(HMODULE module)
    {
        if (!module) return false;
        // The cast takes its type from the member passed in and checks nothing, so the name must
        // belong to that same member.
        auto find = [module](auto& entry, const char* name) {
            entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(GetProcAddress(module, name));
            return entry != nullptr;
        };
        bool all = true;
        // &= does not short-circuit as && would: after a miss the remaining lookups still run,
        // leaving null in the members not found and usable pointers in the others.
        all &= find(InternetOpenA, "InternetOpenA");
        all &= find(HttpQueryInfoA, "HttpQueryInfoA");
        all &= find(InternetReadFile, "InternetReadFile");
        all &= find(InternetCloseHandle, "InternetCloseHandle");
        all &= find(InternetOpenUrlA, "InternetOpenUrlA");
        all &= find(InternetConnectA, "InternetConnectA");
        all &= find(HttpOpenRequestA, "HttpOpenRequestA");
        all &= find(HttpSendRequestA, "HttpSendRequestA");
        all &= find(InternetAttemptConnect, "InternetAttemptConnect");
        all &= find(InternetCheckConnectionA, "InternetCheckConnectionA");
        return all;
    }
};
