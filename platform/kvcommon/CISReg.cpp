#include "platform/kvcommon/CISReg.h"

#include "platform/kvcommon/CISStringList.h"
#include "platform/kvcommon/CSString.h"
#include "platform/registry/Registry.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

HKEY rootKey(const char* name)
{
    if (!name) return nullptr;
    if (CSiStrcmpi(name, "HKEY_LOCAL_MACHINE") == 0) return HKEY_LOCAL_MACHINE;
    if (CSiStrcmpi(name, "HKEY_CURRENT_USER") == 0) return HKEY_CURRENT_USER;
    return nullptr;
}

}  // namespace

CISReg::CISReg(LONG* error, const char* root, const CISStringList* path)
{
    LONG result = ERROR_INVALID_PARAMETER;
    if (HKEY rootHandle = rootKey(root); rootHandle && path) {
        std::string subkey;
        for (uint32_t i = 1; i <= path->Count(); ++i) {
            if (!subkey.empty()) subkey += '\\';
            subkey += path->Find(i);
        }
        HKEY key = nullptr;
        result = RegOpenKeyExA(rootHandle, subkey.c_str(), 0, KEY_READ, &key);
        if (result == ERROR_SUCCESS) m_key = key;
    }
    if (error) *error = result;
}

CISReg::~CISReg()
{
    if (m_key) RegCloseKey(m_key);
}

BOOL CISReg::Retrieve(CISStringList* subkeys)
{
    if (!m_key || !subkeys) return FALSE;
    char name[kRegMaxKeyNameChars + 1];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        LONG result = RegEnumKeyExA(m_key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (result == ERROR_NO_MORE_ITEMS) return TRUE;
        if (result != ERROR_SUCCESS) return FALSE;
        subkeys->Add(name);
    }
}

BOOL CISReg::Retrieve(const char* valueName, char* buffer, DWORD size, DWORD* type)
{
    if (!m_key || !buffer || size == 0) return FALSE;
    DWORD valueType = REG_NONE;
    DWORD needed = 0;
    if (RegQueryValueExA(m_key, valueName, nullptr, &valueType, nullptr, &needed) != ERROR_SUCCESS) return FALSE;
    std::vector<BYTE> data(needed + 1, 0);
    if (RegQueryValueExA(m_key, valueName, nullptr, &valueType, data.data(), &needed) != ERROR_SUCCESS) return FALSE;
    bool text = valueType == REG_SZ || valueType == REG_EXPAND_SZ || valueType == REG_MULTI_SZ;
    DWORD count = needed < size ? needed : size;
    if (text && count == size) count = size - 1;
    std::memcpy(buffer, data.data(), count);
    if (text) buffer[count] = 0;
    if (type) *type = valueType;
    return TRUE;
}
