#include "toolbox/app/InkOrdering.h"

#include "platform/ini/Profile.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/Hyperlink.h"

#include <filesystem>

namespace {

constexpr const char* kRetailerListName = "KVTBInk.ini";
constexpr const char* kRetailersSection = "Retailers";
constexpr const char* kResellersSection = "Authorised Resellers";

std::string listText(const std::string& listFile, const char* section, const char* key, size_t size)
{
    std::string value(size, '\0');
    DWORD n = GetPrivateProfileStringA(section, key, "", value.data(), static_cast<DWORD>(size), listFile.c_str());
    value.resize(n);
    return value;
}

std::string storedText(PerCIS& store, const char* key, size_t size = kStoredTextSize)
{
    std::string value(size, '\0');
    if (!store.RetrieveStr(key, value.data(), static_cast<DWORD>(size))) return {};
    value.resize(std::char_traits<char>::length(value.c_str()));
    return value;
}

}  // namespace

std::string RetailerListPath()
{
    char program[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program) return {};
    return (std::filesystem::path(program).parent_path() / kRetailerListName).string();
}

std::string RetailerListAddress()
{
    LONG error = 0;
    PerToolbox store(&error);
    return error ? std::string() : storedText(store, "RetailerListAddress");
}

std::string EscapeSpaces(const std::string& text, size_t capacity)
{
    std::string result;
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(' ', at);
        if (start == std::string::npos) break;
        size_t end = text.find(' ', start);
        if (!result.empty()) result += "%20";
        result += text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        at = end == std::string::npos ? text.size() : end;
    }
    if (capacity > 0 && result.size() > capacity - 1) result.resize(capacity - 1);
    return result;
}

void StoreDefaults(const std::string& listFile, HMODULE resources)
{
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return;
    char language[kShortTextSize] = {};
    LoadStringA(resources, kLanguageString, language, sizeof language);
    store.StoreStr(kLanguageKey, language);
    store.StoreStr(kSkuKey, listText(listFile, kRetailersSection, kSkuKey, kShortTextSize).c_str());
    store.StoreWord(kShowStoreDialogKey,
        static_cast<WORD>(GetPrivateProfileIntA(kRetailersSection, kShowStoreDialogKey, 0, listFile.c_str())));
    store.StoreWord(kRefilloKey, kRefilloAnswered);
    for (const char* key : kRetailerKeys)
        store.StoreStr(key, listText(listFile, kResellersSection, key, kStoredTextSize).c_str());
}

int HasRetailerChoice()
{
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return 1;
    return !storedText(store, "DisplayName").empty() && !storedText(store, "JumpURL").empty() ? 1 : 0;
}

std::string ShopAddress()
{
    LONG error = 0;
    PerToolbox store(&error);
    if (error) return {};
    std::string jump = storedText(store, "JumpURL");
    if (jump.find(kSkuKey) != std::string::npos && jump.find(kLanguageKey) != std::string::npos) return jump;
    WORD refillo = 0;
    store.RetrieveOrStoreWord(kRefilloKey, &refillo);
    if (!(refillo & kRefilloAddQuery)) return jump;
    return jump + "&sku=" + storedText(store, kSkuKey, kShortTextSize) +
        "&lang=" + storedText(store, kLanguageKey, kShortTextSize);
}

void OpenShop(HWND window) { OpenUrl(window, ShopAddress().c_str()); }
