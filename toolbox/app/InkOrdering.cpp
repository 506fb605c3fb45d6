/*
 * Carries a retailer choice from the list file into the settings store and turns the stored values
 * back into the address a click opens. Functions that need settings open their own PerToolbox and
 * check the error it reports before using it, so no store object is shared between calls. The
 * shared state is the list path override, guarded by a mutex. The rest fits text to a box: FitText
 * tries fonts from DialogFontAt, and DrawFittedText draws with the size and weight it settled on.
 */
#include "toolbox/app/InkOrdering.h"

#include "platform/ini/Profile.h"
#include "platform/kvcommon/PerCIS.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "toolbox/app/CapabilityRecord.h"
#include "toolbox/app/HttpDownload.h"
#include "toolbox/app/Hyperlink.h"
#include "toolbox/services/CToolboxCap.h"

#include <filesystem>
#include <mutex>

namespace {

constexpr const char* kRetailerListName = "KVTBInk.ini";
constexpr const char* kRetailersSection = "Retailers";
constexpr const char* kResellersSection = "Authorised Resellers";
constexpr const char* kListAddressKey = "RetailerListAddress";
constexpr const char* kListLimitKey = "RetailerListLimit";
constexpr const char* kListPathOnWebSite = "/refillo/retailers.ini";
constexpr uint32_t kWebHostSize = 50;

std::mutex g_listLock;
std::string g_listInUse;  // UseRetailerList's

std::string listText(const std::string& listFile, const char* section, const char* key, size_t size)
{
    std::string value(size, '\0');
    // The returned count leaves out the terminator, so resizing to it gives the exact text; a
    // missing key gives an empty one, and a longer value is cut to size - 1 characters.
    DWORD n = GetPrivateProfileStringA(section, key, "", value.data(), static_cast<DWORD>(size), listFile.c_str());
    value.resize(n);
    return value;
}

// A failed read gives an empty text, so callers treat a missing setting and an empty one alike.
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
    {
        std::lock_guard guard(g_listLock);
        if (!g_listInUse.empty()) return g_listInUse;
    }
    char program[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    // A path that does not fit makes the call return the buffer size, so that length is refused
    // rather than using a cut path.
    if (length == 0 || length >= sizeof program) return {};
    return (std::filesystem::path(program).parent_path() / kRetailerListName).string();
}

void UseRetailerList(const std::string& path)
{
    std::lock_guard guard(g_listLock);
    g_listInUse = path;
}

std::string RetailerListAddress()
{
    LONG error = 0;
    PerToolbox store(&error);
    std::string address = error ? std::string() : storedText(store, kListAddressKey);
    if (!address.empty()) return address;
    std::string host = CapabilityString(FirstSupportedRealName(), eCapItem_WebHost, kWebHostSize);
    if (host.empty()) return {};
    // The path appended below begins with a slash, so those at the end of the host go first; a
    // host that already names a scheme keeps it.
    while (!host.empty() && host.back() == '/')
        host.pop_back();
    return (host.find("://") == std::string::npos ? "http://" : "") + host + kListPathOnWebSite;
}

size_t RetailerListLimit()
{
    LONG error = 0;
    PerToolbox store(&error);
    // Set beforehand, so a store that cannot be opened still yields the default.
    DWORD limit = kDefaultDownloadLimit;
    if (!error) store.RetrieveOrStoreDWord(kListLimitKey, &limit);
    return limit;
}

// Copies word by word and puts the escape only between words: "  a  b " gives "a%20b". A capacity
// of 0 means no cut, which also keeps capacity - 1 from wrapping round.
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
    // Replaces the whole word, so the bits for a typed retailer and for the added query are
    // cleared.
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
    // A plain, case-sensitive search over the whole address, not only over its parameter names.
    if (jump.find(kSkuKey) != std::string::npos && jump.find(kLanguageKey) != std::string::npos) return jump;
    WORD refillo = 0;
    store.RetrieveOrStoreWord(kRefilloKey, &refillo);
    if (!(refillo & kRefilloAddQuery)) return jump;
    // Joined with "&", so the stored address must already have its "?" part: one ending in "?id=1"
    // becomes "?id=1&sku=A1&lang=en".
    return jump + "&sku=" + storedText(store, kSkuKey, kShortTextSize) +
        "&lang=" + storedText(store, kLanguageKey, kShortTextSize);
}

// When the store cannot be opened the address is empty, and OpenUrl then opens nothing.
void OpenShop(HWND window) { OpenUrl(window, ShopAddress().c_str()); }

namespace {

LOGFONTA dialogFont(HWND dialog)
{
    LOGFONTA font {};
    auto current = reinterpret_cast<HFONT>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    if (!current || GetObjectA(current, sizeof font, &font) != sizeof font) return {};
    // Weight 0 is how this function tells its callers that there is no font, so a real font with
    // an unspecified weight must not keep it.
    if (font.lfWeight == 0) font.lfWeight = FW_NORMAL;
    return font;
}

}  // namespace

LONG DialogFontWeight(HWND dialog)
{
    LONG weight = dialogFont(dialog).lfWeight;
    return weight ? weight : FW_NORMAL;
}

HFONT DialogFontAt(HWND dialog, HDC dc, int points, LONG weight, bool underline)
{
    LOGFONTA font = dialogFont(dialog);
    if (font.lfWeight == 0) return nullptr;
    // A negative height asks for the character height without internal leading: 12 points at 96
    // dots per inch give -16. Width 0 lets the font mapper choose the matching width.
    font.lfHeight = -MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
    font.lfWidth = 0;
    font.lfWeight = weight;
    font.lfUnderline = underline ? 1 : 0;
    font.lfQuality = PROOF_QUALITY;
    return CreateFontIndirectA(&font);
}

TextFit FitText(HWND dialog, HDC dc, const std::string& text, const RECT& box, int points, bool wrapped)
{
    TextFit fit {points, dialogFont(dialog).lfWeight};
    if (fit.weight == 0) return fit;
    const LONG width = box.right - box.left, height = box.bottom - box.top;
    // The smallest size is returned without being measured. From 9 points at weight 400 the tries
    // are 9/400, 8/430 and 7/460; if none fits, the answer is 6/490.
    for (; fit.points > kSmallestTextPoints; --fit.points, fit.weight += 30) {
        HFONT font = DialogFontAt(dialog, dc, fit.points, fit.weight);
        HGDIOBJ old = SelectObject(dc, font);
        bool fits = true;
        size_t at = 0;
        while (fits) {
            size_t end = text.find('\n', at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            SIZE size {};
            GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
            fits = size.cx <= width;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (fits && wrapped) {
            // DT_CALCRECT changes the rectangle it is given, so it gets a copy and the box stays
            // intact for the next size.
            RECT measure = box;
            fits = DrawTextA(dc, text.c_str(), -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX) <= height;
        }
        // The font has to leave the device context before it is deleted, since GDI does not delete
        // a selected one.
        SelectObject(dc, old);
        DeleteObject(font);
        if (fits) break;
    }
    return fit;
}

TextFit DrawFittedText(HWND dialog, HDC dc, const std::string& text, RECT box, int points, bool wrapped)
{
    const TextFit fit = FitText(dialog, dc, text, box, points, wrapped);
    // Without a dialog font this is null, and the text is drawn in the font the device context
    // already has.
    HFONT font = DialogFontAt(dialog, dc, fit.points, fit.weight);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, text.c_str(), -1, &box, (wrapped ? DT_WORDBREAK : DT_SINGLELINE) | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    return fit;
}
