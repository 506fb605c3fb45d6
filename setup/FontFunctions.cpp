// Installing and removing the fonts that come with the driver.
#include "platform/dc/FontTable.h"
#include "platform/files/FileCalls.h"
#include "platform/files/FileHandles.h"
#include "platform/files/SystemInfo.h"
#include "platform/host/ProcessMailbox.h"
#include "platform/ini/Profile.h"
#include "platform/registry/Registry.h"
#include "platform/ui/WinUser.h"
#include "platform/win/Handles.h"
#include "setup/KVSetup.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace kv::setup;

namespace {

constexpr const char* kFontsKeyNT = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
constexpr const char* kFontsKey9x = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Fonts";
constexpr const char* kFontSection = "font";
constexpr const char* kRecordFile = "finst.ini";
constexpr const char* kListFile = "font.ini";
constexpr uint32_t kWindowsDirSize = 400;
constexpr uint32_t kCountSize = 10;
constexpr uint32_t kNameSize = 50;
constexpr int kMaxFonts = 1000;

const char* fontsKey() { return PlatformKind() == ePlatform_NT ? kFontsKeyNT : kFontsKey9x; }

std::string fontsFolder()
{
    char windows[kWindowsDirSize] = {};
    UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    if (length == 0 || length >= sizeof windows) return {};
    return AppendPath(windows, "fonts");
}

std::string profileValue(const std::string& file, const char* section, const std::string& key, uint32_t size)
{
    std::string value(size, '\0');
    DWORD n = GetPrivateProfileStringA(section, key.c_str(), "", value.data(), size, file.c_str());
    value.resize(n);
    return value;
}

std::string fontKey(int index) { return "font" + std::to_string(index); }

std::string valueName(const std::string& displayName) { return displayName + " (TrueType)"; }

// A bare file name: nothing outside the fonts folder is ever touched.
bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name.find_first_of("\\/:") == std::string::npos && name.find("..") == std::string::npos;
}

void removeFile(const std::string& path)
{
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

struct FullNameSearch {
    std::string fileName;
    bool found = false;
};

int matchFullName(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM lParam)
{
    auto* search = reinterpret_cast<FullNameSearch*>(lParam);
    const auto* face = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
    if (SameName(reinterpret_cast<const char*>(face->elfFullName), search->fileName)) search->found = true;
    return search->found ? 0 : 1;
}

bool isInFontTable(const std::string& fileName)
{
    LOGFONTA wanted {};
    wanted.lfCharSet = DEFAULT_CHARSET;
    FullNameSearch search {fileName};
    EnumFontFamiliesExA(nullptr, &wanted, matchFullName, reinterpret_cast<LPARAM>(&search), 0);
    return search.found;
}

// The fonts a record lists, in their numbered order. A record without a count
// (left by an installer that was stopped before it wrote one) lists the
// names numbered without a gap from font0.
std::vector<std::string> recordedFonts(const std::string& record)
{
    std::vector<std::string> fonts;
    std::string countText = profileValue(record, kFontSection, "count", kCountSize);
    int count = countText.empty() ? kMaxFonts : std::min(std::atoi(countText.c_str()), kMaxFonts);
    for (int i = 0; i < count; ++i) {
        std::string fileName = profileValue(record, kFontSection, fontKey(i), kNameSize);
        if (fileName.empty() && countText.empty()) break;
        fonts.push_back(fileName);
    }
    return fonts;
}

// Writes one entry of the record with its display name and the count that
// takes it in, so that a record is whole after each font.
void recordFont(
    const std::string& record, int index, int count, const std::string& fileName, const std::string& displayName)
{
    SetFileAttributesA(record.c_str(), FILE_ATTRIBUTE_NORMAL);
    WritePrivateProfileStringA(kFontSection, fontKey(index).c_str(), fileName.c_str(), record.c_str());
    SetFileAttributesA(record.c_str(), FILE_ATTRIBUTE_NORMAL);
    WritePrivateProfileStringA(fileName.c_str(), "name", displayName.c_str(), record.c_str());
    SetFileAttributesA(record.c_str(), FILE_ATTRIBUTE_NORMAL);
    WritePrivateProfileStringA(kFontSection, "count", std::to_string(count).c_str(), record.c_str());
}

// Takes back the last entry of the record, for a font that did not land.
void unrecordFont(const std::string& record, int index, const std::string& fileName)
{
    SetFileAttributesA(record.c_str(), FILE_ATTRIBUTE_NORMAL);
    WritePrivateProfileStringA(kFontSection, "count", std::to_string(index).c_str(), record.c_str());
    WritePrivateProfileStringA(kFontSection, fontKey(index).c_str(), nullptr, record.c_str());
    WritePrivateProfileStringA(fileName.c_str(), nullptr, nullptr, record.c_str());
}

// Copies and registers one font; false when it is skipped.
bool installFont(const std::string& fontFolder, const std::string& fonts, const std::string& fileName,
    const std::string& displayName)
{
    std::string target = AppendPath(fonts, fileName);
    if (!CopyFileA(AppendPath(fontFolder, fileName).c_str(), target.c_str(), TRUE)) return false;
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, fontsKey(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
            &key, nullptr) != ERROR_SUCCESS)
        return false;
    std::string name = valueName(displayName);
    bool registered = RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(fileName.c_str()),
                          static_cast<DWORD>(fileName.size() + 1)) == ERROR_SUCCESS;
    if (registered) {
        RegFlushKey(key);
        AddFontResourceA(target.c_str());
    }
    RegCloseKey(key);
    return registered;
}

// WM_FONTCHANGE to the top-level windows of every process of the state root,
// after the fonts of the table changed.
void announceFontChange() { kv::platform::broadcastToWindows(WM_FONTCHANGE, u""); }

}  // namespace

int32_t InstallFonts(const char* fontFolder, const char* recordFolder)
{
    return Guarded(0, [&]() -> int32_t {
        if (!fontFolder || !recordFolder) return 0;
        std::string fonts = fontsFolder();
        if (fonts.empty()) return 0;
        // A fresh system may not have made its fonts folder yet.
        CreateDirectoryA(fonts.c_str(), nullptr);
        std::string record = AppendPath(recordFolder, kRecordFile);
        std::string list = AppendPath(fontFolder, kListFile);
        // The fonts of an earlier installation stay in the record, so that
        // one uninstall removes every font installed.
        std::vector<std::string> recorded = recordedFonts(record);
        if (recorded.empty()) {
            removeFile(record);
            HANDLE created =
                CreateFileA(record.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (created != INVALID_HANDLE_VALUE) CloseHandle(created);
        }

        std::string countText = profileValue(list, kFontSection, "count", kCountSize);
        int count = countText.empty() ? -1 : std::atoi(countText.c_str());
        int installed = 0;
        bool stopped = count < 0;
        for (int j = 0; j < std::min(count, kMaxFonts) && !stopped; ++j) {
            std::string fileName = profileValue(list, kFontSection, fontKey(j), kNameSize);
            if (fileName.empty()) {
                stopped = true;
                break;
            }
            if (!isPlainFileName(fileName) || isInFontTable(fileName)) continue;
            std::string displayName = profileValue(list, fileName.c_str(), "name", kNameSize);
            if (displayName.empty()) {
                stopped = true;
                break;
            }
            if (GetFileAttributesA(AppendPath(fonts, fileName).c_str()) != INVALID_FILE_ATTRIBUTES) continue;
            // Recorded before it is copied: a kill between the two leaves a
            // record that names a font not there, which uninstall passes
            // over, never a font that no record names.
            auto known = std::find_if(
                recorded.begin(), recorded.end(), [&](const std::string& name) { return SameName(name, fileName); });
            bool added = known == recorded.end() && static_cast<int>(recorded.size()) < kMaxFonts;
            if (known == recorded.end() && !added) continue;
            int index = added ? static_cast<int>(recorded.size()) : static_cast<int>(known - recorded.begin());
            if (added) recorded.push_back(fileName);
            recordFont(record, index, static_cast<int>(recorded.size()), fileName, displayName);
            if (installFont(fontFolder, fonts, fileName, displayName)) {
                ++installed;
            } else if (added) {
                unrecordFont(record, index, fileName);
                recorded.pop_back();
            }
        }
        if (recorded.empty()) removeFile(record);
        if (installed == 0) return 0;
        announceFontChange();
        return stopped ? 0 : 1;
    });
}

int32_t UninstallFonts(const char* recordFolder)
{
    return Guarded(0, [&]() -> int32_t {
        if (!recordFolder) return 0;
        std::string record = AppendPath(recordFolder, kRecordFile);
        if (GetFileAttributesA(record.c_str()) == INVALID_FILE_ATTRIBUTES) return 0;
        std::vector<std::string> recorded = recordedFonts(record);
        if (recorded.empty() && profileValue(record, kFontSection, "count", kCountSize).empty()) return 0;
        std::string fonts = fontsFolder();
        for (const std::string& fileName : recorded) {
            if (!isPlainFileName(fileName) || fonts.empty()) continue;
            std::string target = AppendPath(fonts, fileName);
            RemoveFontResourceA(target.c_str());
            removeFile(target);
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, fontsKey(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                std::string displayName = profileValue(record, fileName.c_str(), "name", kNameSize);
                if (!displayName.empty()) RegDeleteValueA(key, valueName(displayName).c_str());
                RegFlushKey(key);
                RegCloseKey(key);
            }
        }
        removeFile(record);
        if (!recorded.empty()) announceFontChange();
        return 1;
    });
}
