/*
 * Tests the registry calls through their public functions and, below them, the hive file that
 * holds a tree of keys and values. The RegistryTest cases work on hives under the fixture's own
 * state root, while the HiveFileTest cases encode, decode, read and modify RegistryNode trees
 * directly. Some cases join the two levels by planting a machine.hive in the root's registry
 * directory before the first registry call of the case. Others write from child processes and
 * check in the parent, so what they compare has to have passed through the stored files.
 */
#include "platform/registry/Registry.h"

#include "platform/registry/HiveFile.h"
#include "platform/registry/RegistryControl.h"
#include "platform/threads/Sync.h"
#include "platform/win/Handles.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/StoreFiles.h"
#include "tests/support/TempStateRoot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// GoogleTest constructs a new fixture object for each case, so m_root exists before the body runs
// and no case starts from keys that another one left.
class RegistryTest : public ::testing::Test {
protected:
    // A key opened for all access, created when missing.
    HKEY create(HKEY parent, const char* path)
    {
        HKEY key = nullptr;
        // EXPECT rather than ASSERT, because GoogleTest's fatal assertions return without a value
        // and cannot be used in a function that returns one. The caller therefore goes on after a
        // failure, and the null start value keeps the handle from being indeterminate.
        EXPECT_EQ(
            RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        return key;
    }

    // Static, so that the lambdas without captures that run in child processes can call it without
    // a fixture pointer. It returns the status instead of asserting, since many callers expect a
    // refusal.
    static LONG setDword(HKEY key, const char* name, DWORD value)
    {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }

    // Asks for the size first, then fetches into a buffer of exactly that size. An empty result
    // stands for a failed query as well as for a value without data, so a test that must tell them
    // apart has to look at the type or the status.
    static std::vector<BYTE> query(HKEY key, const char* name, DWORD* type = nullptr)
    {
        DWORD size = 0;
        if (RegQueryValueExA(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return {};
        std::vector<BYTE> data(size);
        EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
        return data;
    }

    kv::test::TempStateRoot m_root;
};

// Copies the whole view, embedded NULs included. Callers pass an explicit length for that reason:
// a view made from "abc" alone would stop at 3 bytes and lose the terminator that was stored.
std::vector<BYTE> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST_F(RegistryTest, ValuesOfEveryTypeSurviveReopeningCaseInsensitively)
{
    HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane\\KV QD Drivers");
    const BYTE binary[] = {0x00, 0xFF, 0x10};
    ASSERT_EQ(setDword(key, "EnableDevmodeAppflag", 7), ERROR_SUCCESS);
    // The sizes of text values count the terminating NUL, so "abc" is 4 bytes and "%TEMP%" is 7.
    ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("abc"), 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("%TEMP%"), 7), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Blob", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    // Two strings, each with its NUL, and one more NUL to end the list: a, NUL, b, c, NUL, NUL
    // make 6 bytes. The NUL the compiler adds to the literal is not counted.
    ASSERT_EQ(
        RegSetValueExA(key, "List", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>("a\0bc\0\0"), 6), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    HKEY again = nullptr;
    // The path differs from the created one in case only, and so do the value names in the table
    // below.
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\KORVANE\\kv qd drivers", 0, KEY_READ, &again), ERROR_SUCCESS);
    // The DWORD is compared as bytes, lowest first: 7 is stored as 7, 0, 0, 0.
    const struct {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
    } cases[] = {
        {"ENABLEDEVMODEAPPFLAG", REG_DWORD, {7, 0, 0, 0}},
        {"name", REG_SZ, bytes(std::string_view("abc", 4))},
        {"path", REG_EXPAND_SZ, bytes(std::string_view("%TEMP%", 7))},
        {"blob", REG_BINARY, {0x00, 0xFF, 0x10}},
        {"LIST", REG_MULTI_SZ, bytes(std::string_view("a\0bc\0\0", 6))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = 0;
        EXPECT_EQ(query(again, c.name, &type), c.data);
        EXPECT_EQ(type, c.type);
    }
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);
}

TEST_F(RegistryTest, QueryFollowsTheTwoCallSizeProtocol)
{
    HKEY key = create(HKEY_CURRENT_USER, "Printers\\DevModes2");
    // The fill byte differs from the zeros in the buffer below, so each check of a single byte
    // shows whether the call wrote there.
    std::vector<BYTE> stored(300, 0x5A);
    ASSERT_EQ(RegSetValueExW(key, u"KV Color", 0, REG_BINARY, stored.data(), 300), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"KV Color", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(type, REG_BINARY);

    std::vector<BYTE> buffer(400, 0);
    size = 299;  // one byte short: nothing is copied, the size is answered
    EXPECT_EQ(RegQueryValueExW(key, u"KV Color", nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(buffer[0], 0);

    // The size goes in as capacity and comes out as length, so it has to be set again before each
    // fetch. Here 400 goes in and 300 comes out, and the untouched byte at index 300 shows that
    // the copy ended with the value.
    size = 400;
    EXPECT_EQ(RegQueryValueExW(key, u"KV Color", nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 300u);
    EXPECT_EQ(buffer[299], 0x5A);
    EXPECT_EQ(buffer[300], 0);

    // A buffer without a size pointer gives the call no capacity to respect, so it is refused.
    // Asking for the size without a buffer, as above, is allowed.
    EXPECT_EQ(RegQueryValueExW(key, u"KV Color", nullptr, &type, buffer.data(), nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key, u"absent", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, NarrowTextIsKeptAsUtf16)
{
    // The narrow names hold é and ü as the single bytes E9 and FC. The wide calls below look them
    // up as É and Ü, so both the conversion and the case folding have to cover letters outside
    // ASCII.
    HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xE9");
    ASSERT_EQ(RegSetValueExA(key, "Men\xFC", 0, REG_SZ, reinterpret_cast<const BYTE*>("\xE9t\xE9"), 4), ERROR_SUCCESS);

    HKEY wideKey = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\CAFÉ", 0, KEY_READ, &wideKey), ERROR_SUCCESS);
    char16_t text[8] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(
        RegQueryValueExW(wideKey, u"MENÜ", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    // Four narrow bytes, three letters and the NUL, became four UTF-16 units of two bytes each.
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(std::u16string(text), u"été");

    // The narrow size is the size of the narrow text.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(wideKey, "Men\xFC", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    RegCloseKey(wideKey);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EnumerationIsStableAndReportsShortBuffers)
{
    HKEY key = create(HKEY_LOCAL_MACHINE, "SYSTEM\\Drivers");
    // Created out of alphabetical order, so that the sorted listing below cannot be mistaken for
    // the order of creation.
    for (const char* name : {"delta", "Alpha", "charlie", "BRAVO"})
        RegCloseKey(create(key, name));
    for (DWORD v : {3u, 1u, 2u})
        ASSERT_EQ(setDword(key, ("v" + std::to_string(v)).c_str(), v), ERROR_SUCCESS);

    std::vector<std::string> names;
    char name[32];
    for (DWORD i = 0;; ++i) {
        // In: the room in the buffer, NUL included. Out: the length without the NUL. It is set
        // afresh on each turn because the call has overwritten it with the length of the last
        // name.
        DWORD length = sizeof name;
        LONG status = RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        // The index runs until the call says there are no more items, so the loop needs no count
        // beforehand. Any other failure ends the test through the ASSERT below instead of looping
        // on.
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(length, std::strlen(name));
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string> {"Alpha", "BRAVO", "charlie", "delta"}));

    DWORD length = 5;  // "Alpha" needs 6 with its NUL
    EXPECT_EQ(RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    std::vector<DWORD> values;
    for (DWORD i = 0;; ++i) {
        char16_t valueName[8];
        // Name lengths are counted in characters and data sizes in bytes. For "v3" the name length
        // goes in as 8 and comes out as 2, while the size stays at the 4 bytes of a DWORD.
        DWORD nameLength = 8, value = 0, size = sizeof value, type = 0;
        LONG status =
            RegEnumValueW(key, i, valueName, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        EXPECT_EQ(nameLength, 2u);
        EXPECT_EQ(type, REG_DWORD);
        values.push_back(value);
    }
    EXPECT_EQ(values, (std::vector<DWORD> {3, 1, 2}));  // the order in which they were set

    char16_t valueName[8];
    // There is room for the name but only 2 of the 4 data bytes. The call must answer the size
    // that is needed, as the query calls do.
    DWORD nameLength = 8, size = 2;
    BYTE small[2];
    EXPECT_EQ(RegEnumValueW(key, 0, valueName, &nameLength, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingKeysAndValues)
{
    HKEY parent = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fonts");
    // This handle stays open while its key is deleted through the parent, which is what the check
    // for a deleted key further down depends on.
    HKEY child = create(parent, "Child");
    ASSERT_EQ(setDword(parent, "Arial (TrueType)", 1), ERROR_SUCCESS);

    // Deleting finds the name whatever its case, and the second attempt shows that the value is
    // really gone.
    EXPECT_EQ(RegDeleteValueA(parent, "arial (truetype)"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(parent, "arial (truetype)"), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fonts"), ERROR_ACCESS_DENIED);  // has a subkey
    EXPECT_EQ(RegDeleteKeyA(parent, "child"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "child"), ERROR_FILE_NOT_FOUND);
    // The handle outlives its key and says so.
    EXPECT_EQ(setDword(child, "x", 1), ERROR_KEY_DELETED);
    // Starts as a value other than null, so that the null check below proves that a failed open
    // clears the caller's handle rather than leaving it as it was.
    HKEY none = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fonts\\Child", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(none, nullptr);
    RegCloseKey(child);
    RegCloseKey(parent);
}

TEST_F(RegistryTest, HandlesAreCheckedAndCarryTheirAccess)
{
    // Closed at once: the key then exists for the read-only open, and the stale handle value is
    // used again in the loop over bad handles.
    HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane");
    RegCloseKey(key);

    HKEY readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
    // The access granted at opening stays with the handle. KEY_READ allows neither setting a value
    // nor creating a subkey, although the key itself could be opened for more.
    EXPECT_EQ(setDword(readOnly, "x", 1), ERROR_ACCESS_DENIED);
    HKEY sub = nullptr;
    EXPECT_EQ(
        RegCreateKeyExA(readOnly, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);

    // A closed handle, a freed one and a made-up one are all refused.
    DWORD size = 0;
    for (HKEY bad : {key, readOnly, reinterpret_cast<HKEY>(0x1234567), static_cast<HKEY>(nullptr)}) {
        EXPECT_EQ(RegQueryValueExA(bad, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }

    // Keys and kernel objects share one table of numbers, but neither closing
    // call takes the other's handles.
    HKEY open = create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvane");
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(CloseHandle(open));
    EXPECT_EQ(RegCloseKey(static_cast<HKEY>(event)), ERROR_INVALID_HANDLE);
    // Both closes succeed after the crossed attempts, so a refused call must leave the other kind
    // of handle open.
    EXPECT_EQ(RegCloseKey(open), ERROR_SUCCESS);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(RegistryTest, PredefinedRootsShareTheirStores)
{
    HKEY classes = create(HKEY_CLASSES_ROOT, ".htm");
    // A null name sets the key's default value, and the query below reads it back under the empty
    // name. The 9 bytes are the 8 letters and the NUL.
    ASSERT_EQ(RegSetValueExA(classes, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("htmlfile"), 9), ERROR_SUCCESS);
    HKEY machine = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\.htm", 0, KEY_READ, &machine), ERROR_SUCCESS);
    EXPECT_EQ(query(machine, ""), bytes(std::string_view("htmlfile", 9)));

    // The host user name decides which key under HKEY_USERS stands behind HKEY_CURRENT_USER. The
    // value is therefore written through one root and read through the other, with the name in
    // another case.
    setenv("KV_HOST_USERNAME", "carol", 1);
    ASSERT_EQ(setDword(HKEY_CURRENT_USER, "EnableAutodial", 1), ERROR_SUCCESS);
    HKEY user = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "CAROL", 0, KEY_READ, &user), ERROR_SUCCESS);
    EXPECT_EQ(query(user, "EnableAutodial"), (std::vector<BYTE> {1, 0, 0, 0}));
    // The environment belongs to the process and outlives the fixture, so the name is removed
    // before later cases run.
    unsetenv("KV_HOST_USERNAME");
    for (HKEY k : {classes, machine, user})
        RegCloseKey(k);
}

TEST_F(RegistryTest, MalformedNamesAndValuesAreRefused)
{
    HKEY key = create(HKEY_LOCAL_MACHINE, "SOFTWARE");
    // One character past the 255 that Windows allows in a key name.
    const std::string longName(256, 'k');
    const struct {
        const char* path;
        LONG status;
    } paths[] = {
        {"\\SOFTWARE", ERROR_BAD_PATHNAME},
        {"a\\\\b", ERROR_BAD_PATHNAME},
        {"\\", ERROR_BAD_PATHNAME},
        {longName.c_str(), ERROR_INVALID_PARAMETER},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        HKEY result = nullptr;
        // A leading backslash, a doubled one and a lone one are bad paths, while the overlong name
        // is a bad parameter. In each case the output handle has to stay null.
        EXPECT_EQ(RegCreateKeyExA(key, p.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &result, nullptr), p.status);
        EXPECT_EQ(result, nullptr);
    }
    // One backslash at the end is accepted, unlike the malformed paths above.
    HKEY trailing = nullptr;
    EXPECT_EQ(
        RegCreateKeyExA(key, "Trailing\\", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &trailing, nullptr), ERROR_SUCCESS);
    RegCloseKey(trailing);

    // A real buffer one byte over the limit, so the size is the only thing wrong with the call.
    std::vector<BYTE> huge(kRegMaxValueBytes + 1);
    EXPECT_EQ(RegSetValueExA(key, "huge", 0, REG_BINARY, huge.data(), static_cast<DWORD>(huge.size())),
        ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExA(key, "null", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    // One character over the limit for names. The type and the 4 data bytes are valid, so only the
    // name can cause the refusal.
    std::u16string longValueName(kRegMaxValueNameChars + 1, u'v');
    EXPECT_EQ(RegSetValueExW(key, longValueName.c_str(), 0, REG_DWORD, huge.data(), 4), ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedStoreIsReportedAndLeftAlone)
{
    std::filesystem::create_directories(m_root.path() / "registry");
    std::filesystem::path file = m_root.path() / "registry" / "machine.hive";
    // Nine bytes: the 8-byte signature and one more, which is too short for the two-byte name
    // length that comes next.
    std::ofstream(file, std::ios::binary) << "KVHIVE01\x05";
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
    // A write has to fail as well. If it treated the damaged store as an empty one, it would
    // replace the file, and the size check below would no longer find 9 bytes.
    EXPECT_EQ(setDword(HKEY_LOCAL_MACHINE, "x", 1), ERROR_BADDB);
    EXPECT_EQ(std::filesystem::file_size(file), 9u);
}

TEST_F(RegistryTest, AnotherProcessSeesWhatOneWrote)
{
    // The child returns its outcome as a bool for the parent to assert on, because a GoogleTest
    // failure recorded in another process would not reach this one.
    ASSERT_TRUE(kv::test::runInChild([] {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Korvane\\KV Zeldar\\KvrdbObjects", 0, nullptr, 0,
                KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return false;
        const BYTE request[] = {1, 2, 3};
        return RegSetValueExW(key, u"MODEL_NAME", 0, REG_BINARY, request, 3) == ERROR_SUCCESS;
    }));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KORVANE\\KV ZELDAR\\KVRDBOBJECTS", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    EXPECT_EQ(query(key, "model_name"), (std::vector<BYTE> {1, 2, 3}));
    RegCloseKey(key);
}

TEST_F(RegistryTest, ConcurrentWritersKeepEachOthersValues)
{
    constexpr int kWriters = 4;
    constexpr int kValues = 40;
    // All four writers change the same root key at the same time. Each store has to build on what
    // the others have already stored: a writer saving a tree it read too early would wipe out
    // their values.
    EXPECT_TRUE(kv::test::runInChildren(kWriters, [](int w) {
        int failures = 0;
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
            // The comparison adds 1 for each call that failed, so the writer carries on through
            // all its values and reports once at the end.
            failures += setDword(HKEY_LOCAL_MACHINE, name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS;
        }
        return failures == 0;
    }));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i) {
            std::string name = "w" + std::to_string(w) + "v" + std::to_string(i);
            // The numbers stay below 40 and fit in the lowest byte, so the other three are zero.
            EXPECT_EQ(query(HKEY_LOCAL_MACHINE, name.c_str()), (std::vector<BYTE> {BYTE(i), 0, 0, 0})) << name;
        }
}

TEST(HiveFileTest, EveryTruncationOfAStoredTreeIsRefused)
{
    // A small tree with the parts that a decoder has to walk through: a subkey, a named value, a
    // nested subkey and a value with an empty name.
    kv::platform::RegistryNode root;
    kv::platform::RegistryNode& sub = root.addSubkey(u"Printers");
    sub.setValue(u"Port", REG_SZ, {'L', 0, 'P', 0});
    sub.addSubkey(u"Child").setValue(u"", REG_DWORD, {1, 0, 0, 0});
    std::vector<uint8_t> bytes = kv::platform::HiveFile::encode(root);

    kv::platform::RegistryNode decoded;
    ASSERT_EQ(kv::platform::HiveFile::decode(bytes, decoded), ERROR_SUCCESS);
    // Encoding the decoded tree again must give the same bytes, which checks names, types and data
    // without comparing the trees node by node.
    EXPECT_EQ(kv::platform::HiveFile::encode(decoded), bytes);
    // Tries each shorter length from 0 up to one byte less than the whole, so a cut inside any
    // field has to be noticed.
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        EXPECT_EQ(kv::platform::HiveFile::decode(cut, decoded), ERROR_BADDB) << length;
    }
    // Surplus bytes are refused too: the tree has to end exactly where the file does.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(kv::platform::HiveFile::decode(longer, decoded), ERROR_BADDB);
}

// A name past the 16-bit count used to be stored with its count cut, so the
// file no longer read back.
TEST(HiveFileTest, ANameLongerThanItsCountIsNeverStored)
{
    kv::platform::RegistryNode root;
    // 0x10000 characters is one more than 16 bits can count, and cut to 16 bits the count would be
    // 0. The name sits in a subkey, so the refusal has to travel up from there and make the whole
    // result empty.
    root.addSubkey(u"Printers").setValue(std::u16string(0x10000, u'v'), REG_DWORD, {1, 0, 0, 0});
    EXPECT_TRUE(kv::platform::HiveFile::encode(root).empty());
}

TEST(HiveFileTest, HugeCountsAreRefusedBeforeAllocating)
{
    // Root with an empty name and a value count of 0xFFFFFFFF.
    std::vector<uint8_t> bytes = {'K', 'V', 'H', 'I', 'V', 'E', '0', '1', 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    kv::platform::RegistryNode decoded;
    // The count claims 4294967295 values, but the input ends right after it. The answer has to be
    // an error status, not an attempt to reserve room for them.
    EXPECT_EQ(kv::platform::HiveFile::decode(bytes, decoded), ERROR_BADDB);
}

}  // namespace

namespace {

// A fresh machine names its product type, from the host configuration, until
// something replaces it; a changed setting does not rewrite a stored hive.
TEST_F(RegistryTest, AFreshMachineHoldsTheConfiguredProductType)
{
    const char* const kOptions = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
    const struct {
        const char* setting;
        // A null setting leaves the variable alone, and the default is then expected.
        const char* stored;
    } cases[] = {{nullptr, "WinNT"}, {"ServerNT", "ServerNT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each turn needs a root of its own. In a shared one the second turn would find the hive
        // stored by the first and read its product type.
        kv::test::TempStateRoot root;
        if (c.setting) setenv("KV_HOST_PRODUCT_TYPE", c.setting, 1);
        HKEY key = create(HKEY_LOCAL_MACHINE, kOptions);
        DWORD type = 0;
        const std::vector<BYTE> value = query(key, "ProductType", &type);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(std::string(value.begin(), value.end()), std::string(c.stored) + '\0');
        // Writing another value stores the hive, with the product type in it. From then on the
        // stored text must win over the setting that is changed next.
        ASSERT_EQ(RegSetValueExA(key, "Other", 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
        setenv("KV_HOST_PRODUCT_TYPE", "LanmanNT", 1);
        const std::vector<BYTE> kept = query(key, "ProductType");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), std::string(c.stored) + '\0');
        // Cleared for the next turn and for later cases in this process.
        unsetenv("KV_HOST_PRODUCT_TYPE");
        RegCloseKey(key);
    }
}

}  // namespace

namespace {

using kv::platform::HiveFile;
using kv::platform::RegistryNode;
using kv::test::numberedName;
using kv::test::numberedValue;

// Returns the status rather than asserting, so that a writer in a child process can report a value
// only once it has been stored.
LONG setNumbered(HKEY key, uint32_t number, size_t size)
{
    const std::vector<uint8_t> value = numberedValue(number, size);
    return RegSetValueExA(
        key, numberedName(number).c_str(), 0, REG_BINARY, value.data(), static_cast<DWORD>(value.size()));
}

// Each read answers the file as it is now: after a change through another
// hive object of the file, after the file was written over as another process
// writes it, back to bytes read before, and for two files of equal bytes.
TEST(HiveFileTest, EachReadAnswersItsFileAsItIsNow)
{
    kv::test::TempStateRoot root;
    // Answers 0 when the value is missing or empty, so the numbers stored below start at 1. It
    // also expects the read itself to succeed.
    const auto numberIn = [](const HiveFile& hive) {
        uint8_t number = 0;
        EXPECT_EQ(hive.read([&](const RegistryNode& tree) {
            const auto* value = tree.findValue(u"Number");
            number = value != nullptr && !value->data.empty() ? value->data[0] : 0;
            return ERROR_SUCCESS;
        }),
            ERROR_SUCCESS);
        return number;
    };
    const auto setNumber = [](HiveFile& hive, uint8_t number) {
        return hive.modify([&](RegistryNode& tree) {
            tree.setValue(u"Number", REG_BINARY, {number});
            return ERROR_SUCCESS;
        });
    };
    // Two objects on one path. The reader never modifies anything, so each new number it answers
    // must have come from the file and not from something it kept.
    HiveFile reader(root.path() / "numbers.hive");
    HiveFile writer(root.path() / "numbers.hive");
    HiveFile other(root.path() / "other.hive");
    // Nothing has been written to this path yet. That reads as an empty tree, not as an error.
    EXPECT_EQ(numberIn(reader), 0);
    ASSERT_EQ(setNumber(writer, 1), ERROR_SUCCESS);
    EXPECT_EQ(numberIn(reader), 1);
    ASSERT_EQ(setNumber(writer, 2), ERROR_SUCCESS);
    EXPECT_EQ(numberIn(reader), 2);
    RegistryNode one;
    one.setValue(u"Number", REG_BINARY, {1});
    const std::vector<uint8_t> bytes = HiveFile::encode(one);
    // Writes over the file without going through a HiveFile. The stream is a temporary and closes
    // at the end of the statement, so the bytes are in the file before the next read.
    std::ofstream(root.path() / "numbers.hive", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_EQ(numberIn(reader), 1);
    // At this point both files hold the number 1 in equal bytes. Then only numbers.hive moves on
    // to 3, and other.hive must still answer 1: equal content must not tie two files together.
    ASSERT_EQ(setNumber(other, 1), ERROR_SUCCESS);
    ASSERT_EQ(setNumber(writer, 3), ERROR_SUCCESS);
    EXPECT_EQ(numberIn(other), 1);
    EXPECT_EQ(numberIn(reader), 3);
    std::ofstream(root.path() / "numbers.hive", std::ios::binary | std::ios::trunc) << "damaged";
    // The reader has decoded good trees from this path before. It must report the damage now
    // rather than fall back on the last good one.
    EXPECT_EQ(reader.read([](const RegistryNode&) { return ERROR_SUCCESS; }), ERROR_BADDB);
}

// Values added one by one, each within its own limit, used to grow a hive
// past what its reader accepts; from then on the whole hive read as damaged
// and even deletes failed.
TEST(HiveFileTest, AChangeThatWouldOutgrowTheLimitIsRefusedAndTheRestStillReads)
{
    constexpr size_t kLimit = 64 * 1024;
    constexpr size_t kSize = 4000;
    kv::test::TempStateRoot root;
    HiveFile hive(root.path() / "small.hive", {}, kLimit);
    auto add = [&](uint32_t number) {
        return hive.modify([&](RegistryNode& tree) {
            tree.setValue(kv::platform::utf8ToUtf16(numberedName(number)), REG_BINARY, numberedValue(number, kSize));
            return ERROR_SUCCESS;
        });
    };
    uint32_t added = 0;
    LONG status = ERROR_SUCCESS;
    // The bound of 100 only ends the loop if the limit is not enforced, as 100 values of 4000
    // bytes would be far past 65536.
    while (added < 100 && (status = add(added)) == ERROR_SUCCESS)
        ++added;
    EXPECT_EQ(status, ERROR_NOT_ENOUGH_QUOTA);
    // 65536 / 4020 gives 16. Sixteen values hold 64000 bytes of data and fit, while a seventeenth
    // would bring the data alone to 68000.
    EXPECT_EQ(added, kLimit / (kSize + 20));  // a value costs its data, name, type and length
    EXPECT_LE(std::filesystem::file_size(root.path() / "small.hive"), kLimit);
    EXPECT_EQ(hive.read([&](const RegistryNode& tree) {
        for (uint32_t i = 0; i < added; ++i)
            EXPECT_TRUE(kv::test::holdsNumberedValue(tree, i, kSize)) << i;
        // The exact count shows that the refused value left nothing behind in the stored tree.
        EXPECT_EQ(tree.values.size(), added);
        return ERROR_SUCCESS;
    }),
        ERROR_SUCCESS);

    // Under a lower limit (as an earlier version could leave it) the file
    // still reads and shrinks, but does not grow.
    HiveFile over(root.path() / "small.hive", {}, kLimit / 2);
    auto change = [&](const std::function<void(RegistryNode&)>& edit) {
        return over.modify([&](RegistryNode& tree) {
            edit(tree);
            return ERROR_SUCCESS;
        });
    };
    EXPECT_EQ(over.read([](const RegistryNode&) { return ERROR_SUCCESS; }), ERROR_SUCCESS);
    EXPECT_EQ(change([](RegistryNode& tree) {
        tree.setValue(u"small", REG_DWORD, {7, 0, 0, 0});
    }),
        ERROR_NOT_ENOUGH_QUOTA);
    // The new data differs but has the same length, so the file does not grow and the change is
    // allowed.
    EXPECT_EQ(change([](RegistryNode& tree) { tree.setValue(u"v3", REG_BINARY, numberedValue(30, kSize)); }),
        ERROR_SUCCESS);  // the same size
    // Fifteen values remain, 60000 bytes of data and still over the limit, but the change shrinks
    // the file and so goes through.
    EXPECT_EQ(change([](RegistryNode& tree) { tree.removeValue(u"v0"); }), ERROR_SUCCESS);
    // The small value would leave the file well below its size before the delete and is refused
    // all the same: growth is measured against the file as it stands now.
    EXPECT_EQ(change([](RegistryNode& tree) {
        tree.setValue(u"small", REG_DWORD, {7, 0, 0, 0});
    }),
        ERROR_NOT_ENOUGH_QUOTA);  // still past the lower limit
    // Reading has a bound as well. The file was at most twice the limit of 32768 and could be
    // read, but at 16384 the remaining 60000 bytes are more than three times the limit and count
    // as damaged.
    HiveFile twiceOver(root.path() / "small.hive", {}, kLimit / 4);
    EXPECT_EQ(twiceOver.read([](const RegistryNode&) { return ERROR_SUCCESS; }), ERROR_BADDB);
}

// The same through the registry calls, at a limit planted small: a hive past
// it (as an earlier version could leave one) refuses to grow, and a delete
// works.
TEST_F(RegistryTest, AHivePastItsLimitRefusesToGrowButDeletesWork)
{
    constexpr size_t kLimit = 64 * 1024;
    constexpr size_t kSize = kLimit / 64;
    // The member initializer sets the small limit and keeps the old one, and the destructor puts
    // it back. This also happens when an ASSERT leaves the test early, so later cases get the
    // usual limit.
    struct PlantedLimit {
        size_t previous = kv::platform::setRegistryHiveLimit(kLimit);
        ~PlantedLimit() { (void)kv::platform::setRegistryHiveLimit(previous); }
    } limit;
    const std::filesystem::path file = m_root.path() / "registry" / "machine.hive";
    // 65 values of 1024 bytes are 66560 bytes of data, already over the limit of 65536 before
    // names and headers are counted.
    kv::test::plantNumberedHive(file, 65, kSize);
    const auto planted = std::filesystem::file_size(file);
    ASSERT_GT(planted, kLimit);
    EXPECT_EQ(setDword(HKEY_LOCAL_MACHINE, "small", 7), ERROR_NOT_ENOUGH_QUOTA);
    EXPECT_EQ(RegDeleteValueA(HKEY_LOCAL_MACHINE, "v0"), ERROR_SUCCESS);
    // The file has to lose more than the 1024 data bytes, because the value's name and header go
    // with them.
    EXPECT_LT(std::filesystem::file_size(file), planted - kSize);
}

// Writers killed at random points: every value a writer saw stored stays,
// and the temporary files of killed writers (as large as the hive) go when
// the hive is next opened.
TEST_F(RegistryTest, WritersKilledAtRandomLoseNoStoredValue)
{
    constexpr size_t kSize = 4096;
    const std::filesystem::path dir = m_root.path() / "registry";
    // No registry call has run yet in this case, so the directory has to be made before a file can
    // be planted in it.
    std::filesystem::create_directories(dir);
    // The name carries the id of a process that has already ended, so the planted file counts as
    // left behind and not as one still being written.
    const std::string planted = "machine.hive.tmp." + std::to_string(kv::test::endedProcessId()) + ".00000000";
    std::ofstream(dir / planted) << "left by a killed writer";
    const std::vector<uint32_t> stored = kv::test::killAtRandom(
        12,
        [](uint32_t i, const kv::test::Reporter& report) {
            // Reports a number only after the call has succeeded. A writer killed between the two
            // leaves a stored value that nobody reported, which is harmless, as the check looks
            // only for reported ones.
            if (setNumbered(HKEY_LOCAL_MACHINE, i, kSize) == ERROR_SUCCESS) report(i);
        },
        [&](const std::vector<uint32_t>& stored) {
            // Has to come before the listing of temporary files, since opening the hive is what
            // removes them. The result does not matter here.
            query(HKEY_LOCAL_MACHINE, "v0");  // opens the hive
            EXPECT_EQ(kv::test::filesNamed(dir.string(), ".tmp."), std::vector<std::string>());
            // Reads the file through a HiveFile of its own, so the check covers what is stored on
            // disk.
            EXPECT_EQ(HiveFile(dir / "machine.hive").read([&](const RegistryNode& root) {
                for (uint32_t i : stored)
                    EXPECT_TRUE(kv::test::holdsNumberedValue(root, i, kSize)) << i;
                return ERROR_SUCCESS;
            }),
                ERROR_SUCCESS);
        });
    // Without any reported value the checks above would have had nothing to look for and would
    // pass without proving anything.
    EXPECT_FALSE(stored.empty());
}

}  // namespace
