// Installing the sRGB colour profile for a printer through the colour
// management library.
#include "platform/modules/Modules.h"
#include "platform/mscms/Mscms.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <string>

using namespace kv::setup;

namespace {

constexpr const char* kColorLibrary = "mscms.dll";

// The sRGB profile's path in the colour folder; empty when it cannot be had.
std::string srgbProfilePath(PFN_GetColorDirectoryA colorDirectory)
{
    char folder[MAX_PATH] = {};
    // The size goes in as the buffer's length in bytes, and the call overwrites it.
    DWORD size = sizeof folder;
    if (!colorDirectory(nullptr, folder, &size)) return {};
    return AppendPath(folder, kSrgbProfileName);
}

// Holds one reference to the colour library for a scope. Pointers obtained from entry are valid
// only while the object lives, and copying is deleted so that the library is not freed twice.
class ColorLibrary {
public:
    ColorLibrary() : m_module(LoadLibraryA(kColorLibrary)) { }
    ~ColorLibrary()
    {
        if (m_module) FreeLibrary(m_module);
    }
    ColorLibrary(const ColorLibrary&) = delete;
    ColorLibrary& operator=(const ColorLibrary&) = delete;

    // Gives null both when the library did not load and when it lacks the export, so one test of
    // the pointer covers both.
    template <class Proc>
    Proc entry(const char* name) const
    {
        return m_module ? reinterpret_cast<Proc>(GetProcAddress(m_module, name)) : nullptr;
    }

private:
    HMODULE m_module;
};

}  // namespace

// Returns 1 only when the profile was both installed and tied to the printer. If the second step
// fails, the profile stays installed.
int32_t InstallICM20(const char* printerName)
{
    return Guarded(0, [&]() -> int32_t {
        ColorLibrary mscms;
        auto install = mscms.entry<PFN_InstallColorProfileA>("InstallColorProfileA");
        auto associate = mscms.entry<PFN_AssociateColorProfileWithDeviceA>("AssociateColorProfileWithDeviceA");
        auto directory = mscms.entry<PFN_GetColorDirectoryA>("GetColorDirectoryA");
        // Every entry is checked before the first call that changes anything, so a missing one
        // leaves the system as it was.
        if (!install || !associate || !directory || !printerName) return 0;
        std::string profile = srgbProfilePath(directory);
        if (profile.empty() || !install(nullptr, profile.c_str())) return 0;
        // The profile has to be installed before it can be associated with a device.
        return associate(nullptr, profile.c_str(), printerName) ? 1 : 0;
    });
}

// Removes only the tie between profile and printer; the profile itself stays installed for other
// devices.
int32_t UnInstallICM20(const char* printerName)
{
    return Guarded(0, [&]() -> int32_t {
        ColorLibrary mscms;
        auto disassociate = mscms.entry<PFN_DisassociateColorProfileFromDeviceA>("DisassociateColorProfileFromDeviceA");
        auto directory = mscms.entry<PFN_GetColorDirectoryA>("GetColorDirectoryA");
        if (!disassociate || !directory || !printerName) return 0;
        std::string profile = srgbProfilePath(directory);
        return disassociate(nullptr, profile.c_str(), printerName);
    });
}
