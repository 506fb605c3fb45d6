// A module that the module and resource tests load by name.
#include "platform/win/WinTypes.h"

#include <cstdlib>

namespace {
int* g_detached = nullptr;
int g_attachCount = 0;
}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == 1) {  // DLL_PROCESS_ATTACH
        ++g_attachCount;
        return std::getenv("KV_TEST_REFUSE_ATTACH") ? FALSE : TRUE;
    }
    if (reason == 0 && g_detached)  // DLL_PROCESS_DETACH
        *g_detached = 1;
    return TRUE;
}

int KvTestAdd(int a, int b) { return a + b; }

int KvTestAttachCount() { return g_attachCount; }

void KvTestWatchDetach(int* flag) { g_detached = flag; }
}
