/*
 * Answers the Win32 registry calls from two hive files, one for the machine and one for the users.
 * The narrow and wide form of each call share one implementation, which works on UTF-16 names,
 * turns the handle into a KeyRef and reaches the tree inside HiveFile::read or HiveFile::modify. A
 * handle stands for a path and not for a node, so a call that reads or changes a key looks it up
 * again and can find it deleted. Results are copied out of the tree first and delivered to the
 * caller's buffers after the hive callback has returned.
 */
#include "platform/registry/Registry.h"

#include "platform/host/HostConfig.h"
#include "platform/host/StateRoot.h"
#include "platform/registry/HiveFile.h"
#include "platform/registry/RegistryControl.h"
#include "platform/registry/ValueText.h"
#include "platform/text/TextConversion.h"
#include "platform/win/Handles.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using kv::platform::HiveFile;
using kv::platform::insertHandle;
using kv::platform::KernelObject;
using kv::platform::lookupHandleAs;
using kv::platform::RegistryNode;
using kv::platform::RegistryValue;
using kv::platform::removeHandle;

namespace {

// The generic bits lie outside KEY_ALL_ACCESS, so effectiveAccess translates them before its mask
// would drop them.
constexpr REGSAM kGenericRead = 0x80000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
// Matches the depth the hive decoder accepts: the root is depth 0, so a path of 512 names ends at
// depth 512, the deepest that still loads. A larger number here would let a write leave a file
// that no longer decodes.
constexpr size_t kMaxKeyDepth = 512;

// Read whenever hiveFile builds its object, so a new limit holds from the next call on and not for
// one already under way.
std::atomic<size_t> gHiveLimit {HiveFile::kMaxFileBytes};

enum class Hive {
    eHive_Machine,
    eHive_Users
};

// What a key handle stands for. A predefined root's own key is made on the
// first write below it, so reading an absent one is reading an empty key.
struct KeyRef {
    Hive hive = Hive::eHive_Machine;
    // Key names from the hive's root downwards; empty for the root itself.
    std::vector<std::u16string> path;
    // The rights granted when the handle was issued, which `allows` checks on later calls.
    REGSAM access = KEY_ALL_ACCESS;
    // resolve keeps this set only when no subkey is named: HKEY_CLASSES_ROOT itself has it, a key
    // below it does not.
    bool predefined = false;
};

// What a fresh machine holds before anything is written: the product type the
// host configuration names, so that the host reports itself as NT 5.0 of that
// kind.
void machineDefaults(RegistryNode& root)
{
    // Runs for each read or change that finds the machine hive missing. The defaults reach the
    // disk only with the first change that succeeds.
    RegistryNode& options =
        root.addSubkey(u"SYSTEM").addSubkey(u"CurrentControlSet").addSubkey(u"Control").addSubkey(u"ProductOptions");
    // The terminating null is part of the stored data, as is usual for REG_SZ.
    options.setValue(u"ProductType", REG_SZ,
        kv::platform::textValue(kv::platform::utf8ToUtf16(kv::platform::HostConfig::productType()) + u'\0'));
}

HiveFile hiveFile(Hive hive)
{
    const std::filesystem::path registry = kv::platform::stateRoot() / "registry";
    // Only the machine hive has initial contents; a missing users file reads as an empty tree.
    if (hive == Hive::eHive_Machine) return HiveFile(registry / "machine.hive", machineDefaults, gHiveLimit);
    return HiveFile(registry / "users.hive", {}, gHiveLimit);
}

// The current user's key below HKEY_USERS: the user name made a safe single
// key name.
std::u16string currentUserKey()
{
    std::u16string name = kv::platform::utf8ToUtf16(kv::platform::HostConfig::userName());
    // splitPath cuts at every backslash, so a key name that held one could not be reached through
    // HKEY_USERS. A user name "DOM\ann" becomes "DOM_ann".
    std::replace(name.begin(), name.end(), u'\\', u'_');
    name.resize(std::min<size_t>(name.size(), kRegMaxKeyNameChars));
    // splitPath refuses empty names too, so an empty user name gets a fixed key instead.
    return name.empty() ? u"user" : name;
}

// An open key, kept in the process's handle table so that its number is never
// an address; RegCloseKey closes it, CloseHandle does not.
class OpenKey : public KernelObject {
public:
    explicit OpenKey(KeyRef key) : m_key(std::move(key)) { }
    bool closableByCloseHandle() const override { return false; }
    const KeyRef& key() const { return m_key; }

private:
    // Set at construction and not changed afterwards, so key() needs no lock.
    KeyRef m_key;
};

HKEY issueKey(KeyRef key) { return static_cast<HKEY>(insertHandle(std::make_shared<OpenKey>(std::move(key)))); }

// Answers a copy, so the caller's KeyRef stays whole when another thread closes the handle
// meanwhile.
std::optional<KeyRef> openKey(HKEY handle)
{
    if (auto open = lookupHandleAs<OpenKey>(handle)) return open->key();
    return std::nullopt;
}

// The lookup by type comes first, so that a handle of another kind is refused and stays in the
// table.
bool closeKey(HKEY handle) { return lookupHandleAs<OpenKey>(handle) && removeHandle(handle); }

std::optional<KeyRef> keyOf(HKEY handle)
{
    if (handle == HKEY_LOCAL_MACHINE) return KeyRef {Hive::eHive_Machine, {}, KEY_ALL_ACCESS, true};
    // This root is a view into the machine hive: a key made here also appears below
    // HKEY_LOCAL_MACHINE under SOFTWARE\Classes.
    if (handle == HKEY_CLASSES_ROOT)
        return KeyRef {Hive::eHive_Machine, {u"SOFTWARE", u"Classes"}, KEY_ALL_ACCESS, true};
    if (handle == HKEY_USERS) return KeyRef {Hive::eHive_Users, {}, KEY_ALL_ACCESS, true};
    if (handle == HKEY_CURRENT_USER) return KeyRef {Hive::eHive_Users, {currentUserKey()}, KEY_ALL_ACCESS, true};
    return openKey(handle);
}

REGSAM effectiveAccess(REGSAM desired)
{
    // Either of these bits outweighs the rest of the request and gives full access.
    if (desired & (kGenericAll | kMaximumAllowed)) return KEY_ALL_ACCESS;
    // Specific rights are kept and generic ones added to them: generic read with KEY_SET_VALUE
    // (0x80000002) gives 0x2 here and 0x2001B once KEY_READ (0x20019) is added. Other bits outside
    // KEY_ALL_ACCESS are dropped without an error.
    REGSAM access = desired & KEY_ALL_ACCESS;
    if (desired & kGenericRead) access |= KEY_READ;
    if (desired & kGenericWrite) access |= KEY_WRITE;
    return access;
}

// Compares with `needed` and not with zero, so that a mask of several rights requires them all.
bool allows(const KeyRef& key, REGSAM needed) { return (key.access & needed) == needed; }

// Splits "a\b\c" into its key names. One trailing backslash is allowed; an
// empty name anywhere else is refused.
LONG splitPath(const std::optional<std::u16string>& subKey, std::vector<std::u16string>& parts)
{
    // No path and an empty path both mean the handle's own key. The check also makes the call of
    // back() below valid.
    if (!subKey || subKey->empty()) return ERROR_SUCCESS;
    std::u16string_view rest(*subKey);
    // Only one backslash goes: "a\b\" gives a and b, while "a\b\\" leaves an empty last name and
    // is refused, as are "\" and "\a".
    if (rest.back() == u'\\') rest.remove_suffix(1);
    while (true) {
        size_t end = rest.find(u'\\');
        // For the last name `end` is npos, and substr then takes all that is left.
        std::u16string_view part = rest.substr(0, end);
        if (part.empty()) return ERROR_BAD_PATHNAME;
        if (part.size() > kRegMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
        parts.emplace_back(part);
        if (end == std::u16string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return ERROR_SUCCESS;
}

// The key named by a handle and a relative path.
LONG resolve(HKEY handle, const std::optional<std::u16string>& subKey, KeyRef& out)
{
    // `out` is written only after every check has passed, so a failure leaves it as the caller
    // made it.
    std::optional<KeyRef> base = keyOf(handle);
    if (!base) return ERROR_INVALID_HANDLE;
    std::vector<std::u16string> parts;
    if (LONG status = splitPath(subKey, parts); status != ERROR_SUCCESS) return status;
    // Counts the whole depth from the hive's root, since a long path can also be built up in steps
    // through nested handles.
    if (base->path.size() + parts.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    out = *base;
    // Naming a subkey ends the special treatment of the root: the key below must exist to be
    // opened or read.
    out.predefined = base->predefined && parts.empty();
    // HKEY_CLASSES_ROOT with ".txt\shell" becomes SOFTWARE, Classes, .txt, shell. The access is
    // still the base handle's; openKey and createKey replace it before they issue a handle.
    out.path.insert(out.path.end(), parts.begin(), parts.end());
    return ERROR_SUCCESS;
}

// Calls `use` with the key's node; a missing key behind a handle that was
// open answers ERROR_KEY_DELETED.
LONG readKeyNode(const KeyRef& key, const std::function<LONG(const RegistryNode&)>& use)
{
    return hiveFile(key.hive).read([&](const RegistryNode& root) {
        // Stands in for a predefined root's key that nobody has written yet, so queries find no
        // value and enumerations end at once.
        static const RegistryNode empty;
        const RegistryNode* node = root.find(key.path);
        if (!node && !key.predefined) return ERROR_KEY_DELETED;
        // The node belongs to a tree that may be gone when read returns, so callers copy what they
        // need inside `use`.
        return use(node ? *node : empty);
    });
}

LONG modifyKey(const KeyRef& key, const std::function<LONG(RegistryNode&)>& change)
{
    // The file is replaced only when `change` answers ERROR_SUCCESS. Keys made below for a
    // predefined root are therefore lost again if the change is refused, as when an absent value
    // is deleted.
    return hiveFile(key.hive).modify([&](RegistryNode& root) {
        RegistryNode* node = root.find(key.path);
        if (!node && !key.predefined) return ERROR_KEY_DELETED;
        // An empty path always finds the root, so this concerns the predefined handles that have a
        // path: HKEY_CURRENT_USER and HKEY_CLASSES_ROOT.
        if (!node) {
            node = &root;
            for (const std::u16string& part : key.path)
                node = &node->addSubkey(part);
        }
        return change(*node);
    });
}

// Narrow callers see text values in the ANSI code page.
std::vector<uint8_t> dataFor(const RegistryValue& value, bool narrow)
{
    return narrow ? kv::platform::ansiFromStored(value.type, value.data) : value.data;
}

// The two-call size protocol shared by query and enumeration.
LONG deliverData(const std::vector<uint8_t>& data, DWORD type, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    // The bound is twice the write limit because setValue measures narrow text before converting
    // it, and one ANSI byte can become a two-byte UTF-16 unit.
    if (data.size() > kRegMaxValueBytes * 2) return ERROR_BADDB;
    DWORD size = static_cast<DWORD>(data.size());
    if (lpType) *lpType = type;
    // Without a buffer the call is a question about type and size, and succeeds.
    if (!lpData) {
        if (lpcbData) *lpcbData = size;
        return ERROR_SUCCESS;
    }
    // lpcbData is not null here, because the callers refuse a data buffer that comes without a
    // size. With 10 bytes to deliver and room for 4, the size becomes 10 and the buffer stays
    // untouched; the type has been stored already.
    if (*lpcbData < size) {
        *lpcbData = size;
        return ERROR_MORE_DATA;
    }
    std::copy(data.begin(), data.end(), lpData);
    *lpcbData = size;
    return ERROR_SUCCESS;
}

// The count includes the terminating null on the way in but not on the way out: "Run" needs room
// for 4 and reports 3. Unlike deliverData, a buffer that is too short leaves the count unchanged.
template <typename Char>
LONG deliverName(const std::basic_string<Char>& name, Char* buffer, LPDWORD lpcch)
{
    if (name.size() + 1 > *lpcch) return ERROR_MORE_DATA;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = Char {};
    *lpcch = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

std::optional<std::u16string> wide(LPCWSTR text) { return text ? std::optional<std::u16string>(text) : std::nullopt; }

std::optional<std::u16string> wide(LPCSTR text)
{
    return text ? std::optional<std::u16string>(kv::platform::ansiToUtf16(text)) : std::nullopt;
}

// A null value name means the key's default value, which is stored under the empty name.
std::u16string nameText(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }
std::u16string nameText(LPCSTR text) { return text ? kv::platform::ansiToUtf16(text) : std::u16string(); }

// The second parameter only selects the overload by its type; templates pass `Char {}` and the
// value is not used.
std::string nameFor(const std::u16string& name, char) { return kv::platform::utf16ToAnsi(name); }
std::u16string nameFor(const std::u16string& name, char16_t) { return name; }

// Failures leave *phkResult null.
LONG openKey(HKEY hKey, const std::optional<std::u16string>& subKey, REGSAM samDesired, PHKEY phkResult)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    KeyRef key;
    if (LONG status = resolve(hKey, subKey, key); status != ERROR_SUCCESS) return status;
    std::optional<KeyRef> base = keyOf(hKey);
    LONG status = hiveFile(key.hive).read([&](const RegistryNode& root) {
        // The base is checked first, to tell a handle whose key has been deleted from a subkey
        // that was never there.
        if (!base->predefined && !root.find(base->path)) return ERROR_KEY_DELETED;
        // A predefined root opens even before its own key has been made.
        return key.predefined || root.find(key.path) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
    if (status != ERROR_SUCCESS) return status;
    key.access = effectiveAccess(samDesired);
    *phkResult = issueKey(std::move(key));
    return ERROR_SUCCESS;
}

LONG createKey(HKEY hKey, const std::optional<std::u16string>& subKey, DWORD reserved, REGSAM samDesired,
    PHKEY phkResult, LPDWORD lpdwDisposition)
{
    if (!phkResult) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    if (reserved != 0) return ERROR_INVALID_PARAMETER;
    std::optional<KeyRef> base = keyOf(hKey);
    KeyRef key;
    if (LONG status = resolve(hKey, subKey, key); status != ERROR_SUCCESS) return status;
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    // Works from the base key and not from the target, so that a deleted base is reported and a
    // predefined one is made. A call that merely opens existing keys also goes through modify, and
    // so takes the hive's lock and rewrites the file.
    LONG status = modifyKey(*base, [&](RegistryNode& node) {
        RegistryNode* at = &node;
        bool creates = false;
        // `node` is already the base key, so its names are skipped. With base SOFTWARE, Classes
        // and subkey "a\b" the path has 4 names, and the loop handles indexes 2 and 3.
        for (size_t i = base->path.size(); i < key.path.size(); ++i) {
            RegistryNode* next = at->findSubkey(key.path[i]);
            if (!next) {
                // The right to create is asked for at the first missing name only; opening
                // existing keys does not need it. The refusal comes before anything has been added
                // to the tree.
                if (!creates && !allows(*base, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
                creates = true;
                next = &at->addSubkey(key.path[i]);
            }
            at = next;
        }
        // One new key anywhere along the path is enough to report the key as created.
        disposition = creates ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    if (lpdwDisposition) *lpdwDisposition = disposition;
    key.access = effectiveAccess(samDesired);
    *phkResult = issueKey(std::move(key));
    return ERROR_SUCCESS;
}

LONG queryValue(HKEY hKey, const std::u16string& name, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
    LPDWORD lpcbData, bool narrow)
{
    // A size without a data buffer is allowed, and so is neither: the call then just tests that
    // the value exists.
    if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    std::optional<KeyRef> key = keyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!allows(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    RegistryValue found;
    LONG status = readKeyNode(*key, [&](const RegistryNode& node) {
        const RegistryValue* value = node.findValue(name);
        if (!value) return ERROR_FILE_NOT_FOUND;
        found = *value;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    // Text is converted before its size is compared, so a narrow caller is told the size in ANSI
    // bytes and not the stored size.
    return deliverData(dataFor(found, narrow), found.type, lpType, lpData, lpcbData);
}

LONG setValue(
    HKEY hKey, const std::u16string& name, DWORD reserved, DWORD type, const BYTE* lpData, DWORD cbData, bool narrow)
{
    // A null lpData with a zero length is accepted and stores an empty value. The length limit
    // applies to the bytes as given, before any conversion.
    if (reserved != 0 || (cbData > 0 && !lpData) || cbData > kRegMaxValueBytes || name.size() > kRegMaxValueNameChars)
        return ERROR_INVALID_PARAMETER;
    std::optional<KeyRef> key = keyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!allows(*key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    std::span<const uint8_t> given(lpData, cbData);
    std::vector<uint8_t> data =
        narrow ? kv::platform::storedFromAnsi(type, given) : std::vector<uint8_t>(given.begin(), given.end());
    return modifyKey(*key, [&](RegistryNode& node) {
        // Moving the data is possible because modify calls `change` at most once. A value that
        // exists, in whatever case, keeps its place and the spelling of its name.
        node.setValue(name, type, std::move(data));
        return ERROR_SUCCESS;
    });
}

LONG deleteValue(HKEY hKey, const std::u16string& name)
{
    std::optional<KeyRef> key = keyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!allows(*key, KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    // An absent value ends the modify with an error, so the file is not rewritten.
    return modifyKey(
        *key, [&](RegistryNode& node) { return node.removeValue(name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND; });
}

LONG deleteKey(HKEY hKey, const std::optional<std::u16string>& subKey)
{
    // A key cannot be deleted through its own handle without naming a subkey. This also means
    // key.path has at least one name, on which `end() - 1` and `back()` below rely.
    if (!subKey || subKey->empty()) return ERROR_INVALID_PARAMETER;
    KeyRef key;
    if (LONG status = resolve(hKey, subKey, key); status != ERROR_SUCCESS) return status;
    std::optional<KeyRef> base = keyOf(hKey);
    return hiveFile(key.hive).modify([&](RegistryNode& root) {
        // As in openKey, a deleted base is told apart from a missing subkey.
        if (!base->predefined && !root.find(base->path)) return ERROR_KEY_DELETED;
        std::vector<std::u16string> parentPath(key.path.begin(), key.path.end() - 1);
        RegistryNode* parent = root.find(parentPath);
        const RegistryNode* target = parent ? parent->findSubkey(key.path.back()) : nullptr;
        if (!target) return ERROR_FILE_NOT_FOUND;
        // Only a key without subkeys can go, so a tree is deleted from its leaves upwards. Values
        // do not hinder it and disappear with the key.
        if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        parent->removeSubkey(key.path.back());
        return ERROR_SUCCESS;
    });
}

template <typename Char>
LONG enumKey(HKEY hKey, DWORD index, Char* lpName, LPDWORD lpcchName, LPDWORD lpReserved, Char* lpClass,
    LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
    std::optional<KeyRef> key = keyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!allows(*key, KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
    std::u16string name;
    LONG status = readKeyNode(*key, [&](const RegistryNode& node) {
        // The index is a position in the sorted list at the time of this call. With keys a, b, c,
        // deleting a after index 0 makes index 1 answer c, so b is passed over.
        if (index >= node.subkeys.size()) return ERROR_NO_MORE_ITEMS;
        name = node.subkeys[index]->name;
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    if (LONG result = deliverName(nameFor(name, Char {}), lpName, lpcchName); result != ERROR_SUCCESS) return result;
    // Key classes are not stored, so each key reports an empty one.
    if (lpClass && lpcchClass && *lpcchClass > 0) lpClass[0] = Char {};
    if (lpcchClass) *lpcchClass = 0;
    if (lpftLastWriteTime) *lpftLastWriteTime = FILETIME {0, 0};  // write times are not kept
    return ERROR_SUCCESS;
}

template <typename Char>
LONG enumValue(HKEY hKey, DWORD index, Char* lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved, LPDWORD lpType,
    LPBYTE lpData, LPDWORD lpcbData)
{
    if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    std::optional<KeyRef> key = keyOf(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if (!allows(*key, KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    RegistryValue found;
    LONG status = readKeyNode(*key, [&](const RegistryNode& node) {
        // Values are numbered in the order in which they were first set, not by name.
        if (index >= node.values.size()) return ERROR_NO_MORE_ITEMS;
        found = node.values[index];
        return ERROR_SUCCESS;
    });
    if (status != ERROR_SUCCESS) return status;
    // The character type alone decides whether the data is converted as well as the name.
    constexpr bool narrow = sizeof(Char) == 1;
    std::basic_string<Char> name = nameFor(found.name, Char {});
    std::vector<uint8_t> data = dataFor(found, narrow);
    // Both buffers are checked before either is filled, so a caller never gets a name without its
    // data. On ERROR_MORE_DATA the data size is reported, but the name count stays as it was.
    if (name.size() + 1 > *lpcchValueName || (lpData && *lpcbData < data.size())) {
        if (lpcbData) *lpcbData = static_cast<DWORD>(data.size());
        return ERROR_MORE_DATA;
    }
    (void)deliverName(name, lpValueName, lpcchValueName);
    return deliverData(data, found.type, lpType, lpData, lpcbData);
}

}  // namespace

// The unnamed options argument is ignored here and in the wide form.
LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return openKey(hKey, wide(lpSubKey), samDesired, phkResult);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult)
{
    return openKey(hKey, wide(lpSubKey), samDesired, phkResult);
}

// The class, the options and the security attributes are ignored, so a key asked for as volatile
// is stored in the hive like the others.
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR, DWORD, REGSAM samDesired, LPSECURITY_ATTRIBUTES,
    PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return createKey(hKey, wide(lpSubKey), Reserved, samDesired, phkResult, lpdwDisposition);
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR, DWORD, REGSAM samDesired,
    LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition)
{
    return createKey(hKey, wide(lpSubKey), Reserved, samDesired, phkResult, lpdwDisposition);
}

LONG RegCloseKey(HKEY hKey)
{
    // Predefined roots are not in the handle table; closing one succeeds and it stays usable.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_CLASSES_ROOT || hKey == HKEY_USERS)
        return ERROR_SUCCESS;
    return closeKey(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// A change has replaced the hive file before its call returns, so there is nothing to write and
// only the handle is checked.
LONG RegFlushKey(HKEY hKey) { return keyOf(hKey) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }

LONG RegQueryValueExA(
    HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return queryValue(hKey, nameText(lpValueName), lpReserved, lpType, lpData, lpcbData, true);
}

LONG RegQueryValueExW(
    HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return queryValue(hKey, nameText(lpValueName), lpReserved, lpType, lpData, lpcbData, false);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return setValue(hKey, nameText(lpValueName), Reserved, dwType, lpData, cbData, true);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    return setValue(hKey, nameText(lpValueName), Reserved, dwType, lpData, cbData, false);
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) { return deleteValue(hKey, nameText(lpValueName)); }

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) { return deleteValue(hKey, nameText(lpValueName)); }

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) { return deleteKey(hKey, wide(lpSubKey)); }

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) { return deleteKey(hKey, wide(lpSubKey)); }

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
    LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    return enumKey(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPWSTR lpClass,
    LPDWORD lpcchClass, FILETIME* lpftLastWriteTime)
{
    return enumKey(hKey, dwIndex, lpName, lpcchName, lpReserved, lpClass, lpcchClass, lpftLastWriteTime);
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
    LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    return enumValue(hKey, dwIndex, lpValueName, lpcchValueName, lpReserved, lpType, lpData, lpcbData);
}

// Answers the previous limit, so that a caller can put it back afterwards.
size_t kv::platform::setRegistryHiveLimit(size_t bytes) { return gHiveLimit.exchange(bytes); }
