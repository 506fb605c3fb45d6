/*
 * Tests the Windows-style module calls on top of Linux shared objects: load by name, look up an
 * entry, ask for the file name, free. A test module is copied into a private driver directory, and
 * its own entries report how often it was attached and when it is detached. Refusals are checked
 * through the last-error value, which is set to 0 before the call so that an old code cannot pass
 * for a new one. Handles are counted, so a case has to free what it loads or the module stays
 * loaded for the next case.
 */
#include "platform/modules/Modules.h"

#include "platform/host/HostConfig.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using kv::platform::HostConfig;

using AddProc = int (*)(int, int);
using CountProc = int (*)();
using WatchProc = void (*)(int*);

// Each case gets a private state root whose driver directory holds the test
// module as "libKvTestMod.so".
class ModulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The state root is a member and so already exists here. copy_file creates no directories,
        // so the driver directory must be there once its path has been returned.
        m_driverDir = HostConfig::driverDirectory();
        fs::copy_file(KV_TEST_MODULE_PATH, m_driverDir / "libKvTestMod.so");
    }

    kv::test::TempStateRoot m_root;
    fs::path m_driverDir;
};

TEST_F(ModulesTest, LoadsByNameFromTheDriverDirectoryAndCallsAnEntry)
{
    // Four spellings of one file: bare, with a .DLL ending, in another case, and the host's own
    // name.
    for (const char* name : {"KvTestMod", "KVTESTMOD.DLL", "kvtestmod.dll", "libKvTestMod.so"}) {
        SCOPED_TRACE(name);
        HMODULE module = LoadLibraryA(name);
        ASSERT_NE(module, nullptr);
        auto add = reinterpret_cast<AddProc>(GetProcAddress(module, "KvTestAdd"));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add(2, 3), 5);
        EXPECT_EQ(kv::platform::moduleFromAddress(reinterpret_cast<const void*>(add)), module);
        char path[MAX_PATH];
        // The answer is the length without the NUL, as with the Windows call.
        EXPECT_EQ(GetModuleFileNameA(module, path, MAX_PATH), (m_driverDir / "libKvTestMod.so").string().size());
        EXPECT_EQ(fs::path(path), fs::canonical(m_driverDir / "libKvTestMod.so"));
        // Drops the single reference, so the next spelling has to load the module afresh.
        EXPECT_TRUE(FreeLibrary(module));
    }
}

TEST_F(ModulesTest, FullPathIsAcceptedOnlyInsideTheDriverDirectory)
{
    // No file has this exact name; the directory holds libKvTestMod.so. A full path thus goes
    // through the same name mapping as a bare one.
    const std::string inside = (m_driverDir / "KvTestMod.dll").string();
    HMODULE module = LoadLibraryA(inside.c_str());
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
    std::string windowsForm = inside;
    for (char& c : windowsForm)
        if (c == '/') c = '\\';
    module = LoadLibraryA(windowsForm.c_str());
    EXPECT_NE(module, nullptr);
    FreeLibrary(module);
}

TEST_F(ModulesTest, RefusesNamesOutsideTheTwoDirectories)
{
    fs::create_directory(m_root.path() / "elsewhere");
    // A real module that could be loaded, so the refusals below come from where it lies and not
    // from a missing or broken file.
    fs::copy_file(KV_TEST_MODULE_PATH, m_root.path() / "elsewhere" / "libKvOther.so");
    const std::string outside = (m_root.path() / "elsewhere" / "libKvOther.so").string();
    const struct {
        std::string name;
        LONG error;
    } cases[] = {
        {"", ERROR_INVALID_NAME},
        {"../libKvTestMod.so", ERROR_INVALID_NAME},
        {"..\\KvTestMod.dll", ERROR_INVALID_NAME},
        {"sub/KvTestMod.dll", ERROR_INVALID_NAME},
        {outside, ERROR_INVALID_NAME},
        {(m_driverDir / ".." / "elsewhere" / "libKvOther.so").string(), ERROR_INVALID_NAME},
        {"KvOther", ERROR_MOD_NOT_FOUND},
        {"Missing.dll", ERROR_MOD_NOT_FOUND},
    };
    // Two kinds of refusal: a name that points outside is invalid, while a plain name such as
    // "KvOther" is valid but found in neither directory.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(c.name.c_str()), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error));
    }
}

TEST_F(ModulesTest, LoadsFromTheProgramDirectoryToo)
{
    HMODULE module = LoadLibraryW(u"kvtestmodule");
    ASSERT_NE(module, nullptr);
    char16_t path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(module, path, MAX_PATH), 0u);
    // The parent directory shows which of the two places served the load: here it is the one that
    // holds the running program.
    EXPECT_EQ(fs::path(std::u16string(path)).parent_path(), fs::canonical("/proc/self/exe").parent_path());
    FreeLibrary(module);
}

TEST_F(ModulesTest, ReferencesAreCountedAndTheLastFreeUnloads)
{
    HMODULE first = LoadLibraryA("KvTestMod");
    // Another spelling and another entry point, yet it must give the same handle and add a
    // reference, not a second copy.
    HMODULE second = LoadLibraryExW(u"KvTestMod.dll", nullptr, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(GetModuleHandleA("kvtestmod.DLL"), first);
    auto attachCount = reinterpret_cast<CountProc>(GetProcAddress(first, "KvTestAttachCount"));
    // Two loads, but DllMain saw a single attach.
    EXPECT_EQ(attachCount(), 1);
    int detached = 0;
    // The module keeps this address and its DllMain writes 1 there on detach, so the variable has
    // to outlive the last FreeLibrary.
    reinterpret_cast<WatchProc>(GetProcAddress(first, "KvTestWatchDetach"))(&detached);
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(detached, 0);
    // Asking for a handle adds no reference; if it did, the next FreeLibrary would not unload the
    // module.
    EXPECT_EQ(GetModuleHandleW(u"KvTestMod"), first);
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(detached, 1);
    EXPECT_EQ(GetModuleHandleA("KvTestMod"), nullptr);
    SetLastError(0);
    // The handle is now stale and must be refused as invalid instead of being used.
    EXPECT_EQ(GetProcAddress(first, "KvTestAdd"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(ModulesTest, GetProcAddressFindsOnlyTheModulesOwnEntries)
{
    HMODULE module = LoadLibraryA("KvTestMod");
    ASSERT_NE(module, nullptr);
    // A plain dlsym on a handle also searches the libraries the module depends on and would find
    // malloc in the C library, so this name checks that such hits are rejected.
    for (const char* name : {"malloc", "KvNoSuchEntry"}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    // Windows callers may pass a small number, an ordinal, in place of a name pointer. It must
    // fail without being read as a string.
    EXPECT_EQ(GetProcAddress(module, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
    FreeLibrary(module);
}

TEST_F(ModulesTest, RefusedAttachFailsTheLoad)
{
    // The module's DllMain reads this variable on attach and returns FALSE when it is set.
    setenv("KV_TEST_REFUSE_ATTACH", "1", 1);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("KvTestMod"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    unsetenv("KV_TEST_REFUSE_ATTACH");
    // A refused load must leave no entry behind, or later calls would find a module that never
    // started.
    EXPECT_EQ(GetModuleHandleA("KvTestMod"), nullptr);
}

TEST_F(ModulesTest, DataFileLoadRunsNoCode)
{
    HMODULE module = LoadLibraryExA("KvTestMod", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    // The handle is good for finding the file and for freeing, but it gives no access to code.
    EXPECT_EQ(GetProcAddress(module, "KvTestAdd"), nullptr);
    EXPECT_FALSE(kv::platform::moduleFilePath(module).empty());
    EXPECT_TRUE(FreeLibrary(module));
}

// A function that lives in the test program itself, not in a library.
int functionOfTheProgram() { return 1; }

TEST_F(ModulesTest, ProgramModuleAndFileName)
{
    HMODULE program = GetModuleHandleA(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&functionOfTheProgram)), program);
    const std::string expected = fs::canonical("/proc/self/exe").string();
    char full[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(nullptr, full, MAX_PATH), expected.size());
    EXPECT_EQ(std::string(full), expected);
    // A short buffer gets the truncated, terminated path and the answer nSize.
    char shortBuffer[8];
    SetLastError(0);
    EXPECT_EQ(GetModuleFileNameA(nullptr, shortBuffer, sizeof shortBuffer), sizeof shortBuffer);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Eight bytes hold seven characters and the NUL.
    EXPECT_EQ(std::string(shortBuffer), expected.substr(0, 7));
    // An address that no load ever returned, so it must not be taken for a module.
    int notAModule = 0;
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(&notAModule), full, MAX_PATH), 0u);
}

}  // namespace
