#pragma once
#include "platform/dc/WinGdi.h"
#include "platform/ui/WinUser.h"

#include <cstddef>
#include <string>

// Ink ordering: the retailer the user chose, kept in the toolbox settings
// store, and the shop address opened from it. The retailer list file names
// the countries, their retailers and each retailer's display texts and web
// address.

// The settings the choice is kept under, in the order the design keeps them;
// the first four are also the retailer keys of the list file.
inline constexpr const char* kRetailerKeys[] = {"DisplayName", "DisplayNumber", "DisplayURL", "JumpURL"};
inline constexpr const char* kLanguageKey = "lang";
inline constexpr const char* kSkuKey = "sku";
inline constexpr const char* kShowStoreDialogKey = "ShowStoreDialog";
inline constexpr const char* kRefilloKey = "Refillo";

// The bits of the "Refillo" word.
inline constexpr WORD kRefilloTyped = 0x2;      // the user typed another retailer
inline constexpr WORD kRefilloAnswered = 0x4;   // taken silently or cancelled: not asked again at start
inline constexpr WORD kRefilloAddQuery = 0x10;  // the stock number and language go with the address

inline constexpr UINT kInkOrderingDoneMessage = WM_USER + 800;  // 1824, to the main window
inline constexpr UINT kLanguageString = 1592;
inline constexpr size_t kStoredTextSize = 256;
inline constexpr size_t kShortTextSize = 80;

// The retailer list file: "KVTBInk.ini" in the program's folder.
std::string RetailerListPath();
// A test hook, never a stored setting: the list file RetailerListPath names
// in place of the program's own; an empty path removes it.
void UseRetailerList(const std::string& path);

// Where the retailer dialog's update button fetches a list from: the
// toolbox setting "RetailerListAddress", by default "/refillo/retailers.ini"
// on the web site of the capability data's first printer.
std::string RetailerListAddress();
// The largest list the update takes, bytes: the toolbox setting
// "RetailerListLimit", by default 1 MiB.
size_t RetailerListLimit();

// Each run of spaces becomes "%20", leading and trailing spaces are dropped;
// the result is cut to capacity - 1 characters.
std::string EscapeSpaces(const std::string& text, size_t capacity = kStoredTextSize);

// Stores the authorised resellers of the list file as the choice, with the
// language (string 1592 of the resource module), the stock number, the
// store-dialog flag and the word 4. Nothing when the store cannot be opened.
void StoreDefaults(const std::string& listFile, HMODULE resources);

// 1 when a retailer name and address are stored, or the store cannot be
// opened; else 0.
int HasRetailerChoice();

// The shop address of the stored choice: "JumpURL" as stored when it holds
// both "sku" and "lang"; with bit 0x10 of "Refillo", "JumpURL&sku=...&lang=...";
// else "JumpURL" alone.
std::string ShopAddress();

// Opens the shop address in the browser.
void OpenShop(HWND window);

// The weight of the dialog's font (WM_GETFONT), FW_NORMAL without one.
LONG DialogFontWeight(HWND dialog);

// The dialog's font (WM_GETFONT) at the size in points, as the device
// context's resolution turns points into pixels, with the weight and
// underline, in proof quality. The caller deletes it; null when the dialog
// has no font.
HFONT DialogFontAt(HWND dialog, HDC dc, int points, LONG weight, bool underline = false);

// The size the ink dialogs draw a text at so that it fits the box: from
// `points` down, while the longest line (lines split at "\n") is wider than
// the box or, for wrapped text, the word-wrapped text is taller, one point
// less and 30 more weight, never below kSmallestTextPoints (where the text is
// drawn as it comes, cut at the box). The weight starts at the dialog font's.
inline constexpr int kSmallestTextPoints = 6;
struct TextFit {
    int points = 0;
    LONG weight = FW_NORMAL;
};
TextFit FitText(HWND dialog, HDC dc, const std::string& text, const RECT& box, int points, bool wrapped);
// Draws the text at its fit in the box on a transparent background, word-
// wrapped or on one line; the fit it was drawn at.
TextFit DrawFittedText(HWND dialog, HDC dc, const std::string& text, RECT box, int points, bool wrapped);
