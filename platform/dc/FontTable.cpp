/*
 * Enumerates, adds and removes fonts through Windows-style calls on top of fontconfig's current
 * configuration. One process-wide table holds the paths of the application font files;
 * enumerating, adding and removing each lock it and call loadTable before using it. A change edits
 * that set of paths and then hands the whole set to fontconfig again. The enumerations read faces
 * back from fontconfig's system and application sets, not from the paths, copy what they need
 * under the lock, and run the callbacks once it is released.
 */
#include "platform/dc/FontTable.h"

#include "platform/files/PathMapping.h"
#include "platform/fonts/FontFile.h"
#include "platform/host/HostConfig.h"
#include "platform/text/TextConversion.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace kv::dc {

// The work sits in a static's initializer, so concurrent first calls still register one handler
// and later calls do nothing.
void releaseFontCachesAtExit()
{
    // Fontconfig's release is registered first, so cairo's runs before it.
    static bool registered = [] {
        (void)kv::fonts::useFontconfig();
        return std::atexit(cairo_debug_reset_static_data) == 0;
    }();
    (void)registered;
}

}  // namespace kv::dc

namespace {

// Bounds the folder scan only; files added by AddFontResourceA are not counted against it.
constexpr size_t kMaxFolderFonts = 4096;

// The application fonts handed to fontconfig: the fonts folder's files as
// found when the table was made for this folder, plus the files added, less
// those removed. fontconfig cannot take one file out, so every change hands
// it the whole list again.
struct FontTableState {
    // Guards the fields below and also the walks over fontconfig's font sets, which a hand-over
    // from another thread would change underneath.
    std::mutex mutex;
    std::filesystem::path folder;
    bool loaded = false;
    // Host paths. A path added twice is held once, and the hand-over follows sorted order, not the
    // directory's.
    std::set<std::string> files;
};

FontTableState& tableState()
{
    static FontTableState state;
    return state;
}

bool isFontFileName(const std::filesystem::path& p)
{
    std::string ext = p.extension().string();
    // The lambda takes unsigned char because tolower is undefined for negative char values, which
    // bytes above 127 can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc";
}

void handToFontconfig(const FontTableState& state)
{
    // Null means the current configuration. This drops all of its application fonts, so the set
    // must already be complete when it is handed over.
    FcConfigAppFontClear(nullptr);
    for (const std::string& file : state.files)
        FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str()));
}

// Makes the table for the current state root's fonts folder; the caller
// holds the lock.
void loadTable(FontTableState& state)
{
    kv::dc::releaseFontCachesAtExit();
    std::filesystem::path folder = kv::platform::HostConfig::windowsDirectory() / "fonts";
    // The folder is scanned once and again only when its path changes, so a folder font that was
    // removed stays out of the table.
    if (state.loaded && folder == state.folder) return;
    state.folder = folder;
    state.loaded = true;
    // A new folder starts a new table: files added under the former one go too.
    state.files.clear();
    std::error_code error;
    // The error_code forms do not throw, so a missing folder simply gives an empty table.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (state.files.size() >= kMaxFolderFonts) break;
        if (it->is_regular_file(error) && isFontFileName(it->path())) state.files.insert(it->path().string());
    }
    handToFontconfig(state);
}

// Scans into a temporary set, leaving the configuration alone, so a file can be judged before it
// is added. A collection can count several faces.
int facesIn(const std::string& file)
{
    int count = 0;
    FcFontSet* set = FcFontSetCreate();
    if (!set) return 0;
    if (FcFileScan(set, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue))
        count = set->nfont;
    FcFontSetDestroy(set);
    return count;
}

// Cuts the name to fit and always terminates it: with a size of 64, a 70-byte name keeps 63 bytes
// and the zero goes to out[63].
void copyName(BYTE* out, size_t size, const char* utf8)
{
    std::string ansi = kv::platform::utf16ToAnsi(kv::platform::utf8ToUtf16(utf8 ? utf8 : ""));
    size_t n = std::min(ansi.size(), size - 1);
    std::memcpy(out, ansi.data(), n);
    out[n] = 0;
}

// The first value of the property, or "" when there is none. The text belongs to the pattern, so
// callers copy it while they hold the lock.
const char* stringOf(FcPattern* font, const char* object)
{
    FcChar8* value = nullptr;
    return FcPatternGetString(font, object, 0, &value) == FcResultMatch ? reinterpret_cast<const char*>(value) : "";
}

}  // namespace

int EnumFontFamiliesExA(HDC, LOGFONTA* lpLogfont, FONTENUMPROCA lpProc, LPARAM lParam, DWORD)
{
    if (!lpProc) return 0;
    // strnlen stops at the field's end, as a face name may fill it without a terminator.
    std::u16string wanted = lpLogfont
        ? kv::platform::ansiToUtf16(std::string(lpLogfont->lfFaceName, strnlen(lpLogfont->lfFaceName, LF_FACESIZE)))
        : std::u16string();
    // The faces are gathered under the lock and handed out after it, so a
    // callback may call the table again.
    std::vector<std::pair<ENUMLOGFONTEXA, DWORD>> faces;
    {
        FontTableState& state = tableState();
        std::lock_guard<std::mutex> lock(state.mutex);
        loadTable(state);
        for (FcSetName which : {FcSetSystem, FcSetApplication}) {
            FcFontSet* set = FcConfigGetFonts(nullptr, which);
            for (int i = 0; set && i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                const char* family = stringOf(font, FC_FAMILY);
                if (!wanted.empty() && !kv::platform::equalsIgnoreCase(kv::platform::utf8ToUtf16(family), wanted))
                    continue;
                ENUMLOGFONTEXA face {};
                copyName(reinterpret_cast<BYTE*>(face.elfLogFont.lfFaceName), LF_FACESIZE, family);
                copyName(face.elfFullName, LF_FULLFACESIZE, stringOf(font, FC_FULLNAME));
                copyName(face.elfStyle, LF_FACESIZE, stringOf(font, FC_STYLE));
                copyName(face.elfScript, LF_FACESIZE, "Western");
                int weight = FC_WEIGHT_REGULAR;
                // A pattern without a weight leaves the regular default in place; the slant below
                // works the same way.
                FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
                face.elfLogFont.lfWeight = weight >= FC_WEIGHT_BOLD ? FW_BOLD : FW_NORMAL;
                int slant = FC_SLANT_ROMAN;
                FcPatternGetInteger(font, FC_SLANT, 0, &slant);
                face.elfLogFont.lfItalic = slant != FC_SLANT_ROMAN;
                // Echoes the character set asked for; the font's own coverage is not looked at.
                face.elfLogFont.lfCharSet = lpLogfont ? lpLogfont->lfCharSet : DEFAULT_CHARSET;
                std::string file = stringOf(font, FC_FILE);
                faces.emplace_back(face, isFontFileName(file) ? TRUETYPE_FONTTYPE : 0);
            }
        }
    }
    int answer = 1;
    for (const auto& [face, type] : faces) {
        answer = lpProc(&face.elfLogFont, nullptr, type, lParam);
        if (answer == 0) break;
    }
    return answer;
}

int EnumFontFamiliesW(HDC, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam)
{
    if (!lpProc) return 0;
    // Unlike in EnumFontFamiliesExA, an empty but non-null name matches nothing, since nameless
    // families are skipped below.
    const std::u16string wanted = lpszFamily ? std::u16string(lpszFamily) : std::u16string();
    std::vector<LOGFONTW> families;
    {
        FontTableState& state = tableState();
        std::lock_guard<std::mutex> lock(state.mutex);
        loadTable(state);
        std::set<std::u16string> seen;
        for (FcSetName which : {FcSetSystem, FcSetApplication}) {
            FcFontSet* set = FcConfigGetFonts(nullptr, which);
            for (int i = 0; set && i < set->nfont; ++i) {
                FcPattern* font = set->fonts[i];
                FcBool outline = FcFalse;
                // Tested before the family is marked as seen, so a bitmap face cannot use up the
                // name of a family that also has outlines.
                if (FcPatternGetBool(font, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
                const std::u16string family = kv::platform::utf8ToUtf16(stringOf(font, FC_FAMILY));
                if (family.empty() || (lpszFamily && !kv::platform::equalsIgnoreCase(family, wanted))) continue;
                // Folding makes "Arial" and "ARIAL" one family. Its first face, system fonts
                // before application fonts, decides the weight and character set reported.
                if (!seen.insert(kv::platform::foldCase(family)).second) continue;
                LOGFONTW face {};
                // The last element stays zero from the initialisation and ends the name.
                const size_t length = std::min(family.size(), static_cast<size_t>(LF_FACESIZE - 1));
                std::copy_n(family.begin(), length, face.lfFaceName);
                FcCharSet* characters = nullptr;
                const bool latin = FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch &&
                    FcCharSetHasChar(characters, 'A') && FcCharSetHasChar(characters, 'z');
                face.lfCharSet = latin ? ANSI_CHARSET : SYMBOL_CHARSET;
                int weight = FC_WEIGHT_REGULAR;
                FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
                face.lfWeight = weight >= FC_WEIGHT_BOLD ? FW_BOLD : FW_NORMAL;
                families.push_back(face);
            }
        }
    }
    int answer = 1;
    for (const LOGFONTW& face : families) {
        answer = lpProc(&face, nullptr, TRUETYPE_FONTTYPE, lParam);
        if (answer == 0) break;
    }
    return answer;
}

int AddFontResourceA(LPCSTR lpFileName)
{
    if (!lpFileName) return 0;
    auto path = kv::platform::hostPathOf(std::string_view(lpFileName));
    if (!path) return 0;
    std::string file = path->string();
    int faces = facesIn(file);
    if (faces == 0) return 0;
    FontTableState& state = tableState();
    std::lock_guard<std::mutex> lock(state.mutex);
    loadTable(state);
    // Adding a listed file again changes nothing but still answers its face count; one removal
    // then takes it out, however often it was added.
    if (state.files.insert(file).second) handToFontconfig(state);
    return faces;
}

BOOL RemoveFontResourceA(LPCSTR lpFileName)
{
    if (!lpFileName) return FALSE;
    auto path = kv::platform::hostPathOf(std::string_view(lpFileName));
    if (!path) return FALSE;
    FontTableState& state = tableState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Loads first so that the folder's own fonts are listed and can be removed even when this is
    // the first call.
    loadTable(state);
    if (state.files.erase(path->string()) == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    handToFontconfig(state);
    return TRUE;
}
