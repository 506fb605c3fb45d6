// The plain functions of the toolbox libraries and the installer helper must
// be found by name in the built shared objects, with C linkage, and what
// carries no export mark must not be found at all.
#include "toolbox/bus/BusRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

void expectExports(const char* library, std::initializer_list<const char*> names)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const char* name : names)
        EXPECT_NE(dlsym(handle, name), nullptr) << library << ": " << name;
    dlclose(handle);
}

// The demangled names of the symbols a shared object defines in its dynamic
// symbol table, read from the file.
std::vector<std::string> exportedNames(const char* library)
{
    std::ifstream file(library, std::ios::binary);
    const std::vector<char> image {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> names;
    Elf64_Ehdr header;
    if (image.size() < sizeof header) return names;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
    auto section = [&](size_t index) {
        Elf64_Shdr s {};
        const size_t at = header.e_shoff + index * sizeof s;
        if (index < header.e_shnum && at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        if (symbols.sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr strings = section(symbols.sh_link);
        if (symbols.sh_offset + symbols.sh_size > image.size() || strings.sh_offset + strings.sh_size > image.size())
            return names;
        for (size_t at = symbols.sh_offset; at + sizeof(Elf64_Sym) <= symbols.sh_offset + symbols.sh_size;
             at += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            if (symbol.st_shndx == SHN_UNDEF || symbol.st_name >= strings.sh_size) continue;
            const char* mangled = image.data() + strings.sh_offset + symbol.st_name;
            int status = 0;
            std::unique_ptr<char, decltype(&std::free)> demangled(
                abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
            names.emplace_back(status == 0 ? demangled.get() : mangled);
        }
    }
    return names;
}

// Whether a demangled name is a member, the vtable or the type information
// of the class.
bool belongsTo(const std::string& name, const std::string& cls)
{
    if (name.starts_with(cls + "::")) return true;
    for (const char* prefix : {"vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for "})
        if (name == prefix + cls || name.starts_with(prefix + cls + "::")) return true;
    return false;
}

}  // namespace

TEST(ExportsTest, BusFunctionsAreExported)
{
    expectExports(KVBUS_PATH,
        {
            "BusGetTicket",
            "BusClearTicket",
            "BusConnect",
            "BusDisconnect",
            "BusStartBusMan",
            "BusStartInterBusMan",
            "BusStartStatusSystem",
            "BusStopStatusSystem",
            "BusAddEvent",
            "BusDeleteEvent",
            "BusClearEventList",
            "BusRespondToEvent",
            "BusQueryPrinter",
            "BusEnumPrinterPortList",
            "BusDestroyPrinterPortList",
            "BusEnableTrap",
            "BusDisableTrap",
            "DllEntryPoint",
            "_ZN14_EventDataInfoaSERKS_",  // _EventDataInfo::operator=
            "_ZN3Bus9_instanceE",
            "_ZN3Bus5hInstE",
        });
}

TEST(ExportsTest, CapabilityFunctionsAreExported)
{
    expectExports(KVSVC_PATH,
        {
            "GetAllSupportedRealnames",
            "GetDataSize",
            "GetDataFromSPC",
            "GetStrDataFromSPC",
            "LoadEventTableFromSPC",
            "GetMibTypeFromSPC",
            "GetRealnameFromModel",
            "_ZN14_EventDataInfoaSERKS_",
            "_ZN11CToolboxCap9_instanceE",
        });
}

// The installer helper exports its functions and nothing else: no helper of
// its own (kv::setup::AppendPath and the like used to be exported) and no
// instance of a standard template.
TEST(ExportsTest, InstallerFunctionsAreTheOnlyExports)
{
    const std::vector<std::string> functions = {"DDCleanup", "DetectPrinterExistence", "DownloadNewerDrv",
        "ExtractFromCabinet", "GetPSVersion", "InitInetDll", "InstallFonts", "InstallICM20", "IsNewerVersionOnWeb",
        "IsNewerVersionOnWebA", "IsSpoolerPrinting", "KVAddMonitor", "KVAddPrinter", "KVAddPrinterDriver",
        "KVDeleteDriver", "KVDeleteMonitor", "KVDeletePrinter", "KVDoesDrvExist", "KVEnumPorts",
        "KVGetAltPrinterDrvDir", "KVGetFriendlyName", "KVGetPort", "KVGetPrinterDrvDir", "KVGetPrinterInfo",
        "KVIsPrinterShared", "KVIsProblematicSP", "KVPrintTestPage", "LaunchReadMeDoc", "ObtainDDPort",
        "ShowDriverInfo", "Testing", "UnInstallICM20", "UninitializeInetDll", "UninstallFonts"};
    void* handle = dlopen(KVSETUP_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    for (const std::string& name : functions)
        EXPECT_NE(dlsym(handle, name.c_str()), nullptr) << name;
    dlclose(handle);

    std::vector<std::string> names = exportedNames(KVSETUP_PATH);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, functions);
}

// The request queue and the PML code are built into KVBUS without export
// marks; the services library's resource helpers likewise into KVSVC.
TEST(ExportsTest, UnmarkedClassesAreHidden)
{
    const struct {
        const char* library;
        const char* exported;  // a marked class, which shows that the table was read
        std::vector<std::string> hidden;
    } cases[] = {
        // The status mechanisms and requests that the kvbus tool uses are
        // exported; the queue, the objects, the engine and the channels are not.
        {KVBUS_PATH, "Bus",
            {"CBusMan", "CPMLObject", "CValueCodec", "CPMLStatusEngine", "CStatusChannel", "CLocalStatusChannel",
                "CTrapRegistration"}},
        {KVSVC_PATH, "CToolboxCap", {"FindSvcResource", "LoadSvcString"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const std::vector<std::string> names = exportedNames(c.library);
        EXPECT_TRUE(
            std::any_of(names.begin(), names.end(), [&](const std::string& n) { return belongsTo(n, c.exported); }));
        for (const std::string& cls : c.hidden)
            for (const std::string& name : names)
                EXPECT_FALSE(belongsTo(name, cls) || name.starts_with(cls + "(") || name.find(cls + "::") != name.npos)
                    << name;
    }
}

TEST(ExportsTest, CFunctionsWorkThroughTheirNames)
{
    void* bus = dlopen(KVBUS_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(bus, nullptr) << dlerror();
    using ClearTicket = int (*)(uint32_t);
    using GetTicket = uint32_t (*)(PrinterPortInfo*);
    auto clearTicket = reinterpret_cast<ClearTicket>(dlsym(bus, "BusClearTicket"));
    auto getTicket = reinterpret_cast<GetTicket>(dlsym(bus, "BusGetTicket"));
    ASSERT_TRUE(clearTicket && getTicket);
    EXPECT_EQ(clearTicket(12345), 0);
    EXPECT_EQ(getTicket(nullptr), 0u);
    dlclose(bus);

    void* svc = dlopen(KVSVC_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(svc, nullptr) << dlerror();
    using GetMib = uint32_t (*)(const char*);
    auto getMib = reinterpret_cast<GetMib>(dlsym(svc, "GetMibTypeFromSPC"));
    ASSERT_NE(getMib, nullptr);
    EXPECT_EQ(getMib("KV Quillmark Q80 PCL 5C"), 2048u);
    dlclose(svc);
}
