/*
 * Plays a printer's property sheets without a user and reports what they changed. The optional
 * input files are read first; then the picture step and the script's steps are queued, and the
 * driver's sheet entry is called, whose modal loop runs them. The DEVMODE from before the call and
 * the one from after it are then compared, first by public field and then by driver setting. The
 * step queue and the journal live in kv::ui, outside this code, so a run must clear them before
 * queueing and disarm the script once the sheet returns.
 */
#include "tools/kvdrvui/SheetCommand.h"

#include "driverui/DevModeLayout.h"
#include "platform/dc/DeviceContext.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/PrintableName.h"
#include "platform/spooler/Winddiui.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/Prsht.h"
#include "platform/ui/UiTest.h"
#include "tools/kvdrvui/DriverInterface.h"
#include "tools/kvdrvui/SettingsReport.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace DevModeLayout;

using SheetDocumentPropertiesProc = LONG (*)(HWND, HANDLE, LPWSTR, DEVMODEW*, DEVMODEW*, DWORD);
using SheetPrinterPropertiesProc = BOOL (*)(HWND, HANDLE);

constexpr size_t kMaxScriptBytes = size_t(1) << 20;
// The public part plus 65535, the largest value the 16-bit driver extra field can name.
constexpr size_t kLargestSheetDevMode = kPublicSize + 65535;

std::string sheetPrintable(const std::string& text) { return kv::platform::printableName(text); }

// Takes the text only when the whole of it is one decimal number that fits an int: "-3" gives -3,
// while "", "12x", " 12" and "+5" give none.
std::optional<int> sheetNumber(const std::string& text)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still succeeds, so the end is
    // compared too; otherwise "12x" would pass as 12.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "X Y": a point in the control's own coordinates.
std::optional<std::pair<int, int>> point(const std::string& text)
{
    // Splits at the first space only: "10 20" gives 10 and 20, but with two spaces the second part
    // is " 20", which sheetNumber refuses.
    const size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const auto x = sheetNumber(text.substr(0, space)), y = sheetNumber(text.substr(space + 1));
    if (!x || !y) return std::nullopt;
    return std::pair {*x, *y};
}

// The button a message box is answered with.
std::optional<int> answer(const std::string& word)
{
    if (word == "ok") return IDOK;
    if (word == "cancel") return IDCANCEL;
    if (word == "yes") return IDYES;
    if (word == "no") return IDNO;
    return std::nullopt;
}

// The script's steps queued for the sheet's modal loop; false with `error`
// naming the first line that is not a step.
bool queueScript(const std::string& text, std::string& error)
{
    // Steps are queued while the lines are read, so on a bad line the earlier steps are already
    // queued and the caller has to disarm the script.
    std::istringstream lines(text);
    std::string line;
    bool ends = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string verb, first;
        words >> verb;
        // Skipped lines still advance `number`, so the line named in an error is the line of the
        // file.
        if (verb.empty() || verb[0] == '#') continue;
        words >> first;
        std::string rest;
        // The rest of the line is kept whole for `type`, whose text may contain spaces; only the
        // blanks before it are dropped. It stays empty when there is no second argument.
        std::getline(words >> std::ws, rest);
        // Both numbers are tried before the verb is known, and each branch tests the ones it
        // needs. A missing, malformed or surplus argument therefore matches no branch and ends at
        // the error below.
        const auto id = sheetNumber(first);
        const auto index = sheetNumber(rest);
        if (verb == "ok" && first.empty()) {
            // Only records that the script closes the sheet; later lines are still read and
            // queued.
            kv::ui::scriptPress(IDOK);
            ends = true;
        } else if (verb == "cancel" && first.empty()) {
            kv::ui::scriptPress(IDCANCEL);
            ends = true;
        } else if (verb == "page" && id && rest.empty()) {
            // The page made from template N, else the N-th tab.
            const int page = *id;
            // The page number is captured by value because the call runs later, in the sheet's
            // modal loop, when this iteration's variables are gone.
            kv::ui::scriptCall([page](HWND sheet) {
                const LRESULT index = SendMessageW(sheet, PSM_IDTOINDEX, 0, static_cast<LPARAM>(page));
                // PSM_IDTOINDEX answers -1 when no page has that id. "page 2" without a template 2
                // thus selects index 2, the third tab.
                SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(index >= 0 ? index : page), 0);
            });
        } else if (verb == "press" && id && rest.empty()) {
            kv::ui::scriptPress(*id);
        } else if (verb == "choose" && id && index) {
            kv::ui::scriptChoose(*id, *index);
        } else if (verb == "type" && id) {
            kv::ui::scriptType(*id, rest);
        } else if (verb == "spin" && id && index) {
            // A spin step moves by one, so the count becomes repeated steps: -3 queues three steps
            // of -1, and 0 queues none.
            for (int step = 0; step < std::abs(*index); ++step)
                kv::ui::scriptSpin(*id, *index < 0 ? -1 : 1);
        } else if (verb == "slide" && id && index) {
            kv::ui::scriptSlide(*id, *index);
        } else if (verb == "scroll" && id && index) {
            kv::ui::scriptScroll(*id, SB_THUMBPOSITION, *index);
        } else if (verb == "click" && id && point(rest)) {
            kv::ui::scriptClickAt(*id, point(rest)->first, point(rest)->second);
        } else if (verb == "key" && id && (rest == "left" || rest == "right")) {
            kv::ui::scriptKey(*id, rest == "left" ? VK_LEFT : VK_RIGHT);
        } else if (verb == "answer" && answer(first) && rest.empty()) {
            kv::ui::answerMessageBox(*answer(first));
        } else {
            error = "line " + std::to_string(number) + " is not a step: " + sheetPrintable(line);
            return false;
        }
    }
    // The sheet is modal and returns only when closed, so a script without ok or cancel, an empty
    // one included, gets a closing cancel.
    if (!ends) kv::ui::scriptPress(IDCANCEL);
    return true;
}

// Each page of the modal sheet in turn, its picture written into the
// directory; the first page is current again afterwards. The files written,
// or the failure in `error`.
void writePictures(HWND sheet, const fs::path& directory, std::vector<fs::path>& written, std::string& error)
{
    // PSM_SETCURSEL answers FALSE for an index past the last page, which ends the loop without
    // knowing the page count beforehand.
    for (int page = 0; SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(page), 0) != FALSE; ++page) {
        const fs::path file = directory / ("page-" + std::to_string(page) + ".png");
        // The picture is saved under a second name in the same directory and then renamed, so the
        // final name never stands for a half-written picture.
        fs::path partial = file;
        partial += ".partial";
        HBITMAP picture = kv::ui::renderWindow(sheet);
        const bool saved = picture != nullptr && kv::dc::savePng(picture, partial);
        if (picture) DeleteObject(picture);
        std::error_code ec;
        if (saved) fs::rename(partial, file, ec);
        // `ec` is set only by the rename, so this catches a failed rendering, save or rename
        // alike. The first failure ends the pictures; those already in `written` stay.
        if (!saved || ec) {
            fs::remove(partial, ec);
            error = "cannot write " + sheetPrintable(file.string());
            return;
        }
        written.push_back(file);
    }
    // The script's own steps come after this call and expect to start on the first page.
    SendMessageW(sheet, PSM_SETCURSEL, 0, 0);
}

// The printer's default DEVMODE as the spooler keeps it; empty when none.
std::vector<uint8_t> printerDevMode(HANDLE printer)
{
    DWORD needed = 0;
    // The first call passes no buffer and only asks for the size; a result too small for the
    // structure means there is nothing to read.
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2W)) return {};
    // Eight-byte elements align the buffer for the pointers in PRINTER_INFO_2W. The extra element
    // covers the remainder: 20 bytes needed give 20 / 8 + 1 = 3 elements, or 24 bytes.
    std::vector<uint64_t> buffer(needed / sizeof(uint64_t) + 1);
    if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    const auto* begin = reinterpret_cast<const uint8_t*>(info->pDevMode);
    const auto* base = reinterpret_cast<const uint8_t*>(buffer.data());
    // The DEVMODE pointer has to lie inside the returned buffer, with room up to kFields, before
    // the two size fields are read through it.
    if (begin == nullptr || begin < base || begin + kFields > base + needed) return {};
    // Both sizes are 16-bit and are added as size_t, so the sum cannot wrap: a public size of 220
    // with 1000 extra bytes gives 1220.
    const size_t length = size_t {getU16(begin, kSize)} + getU16(begin, kDriverExtraAt);
    if (begin + length > base + needed) return {};
    return std::vector<uint8_t>(begin, begin + length);
}

void writeSheetLine(const char* line, void* user) { *static_cast<std::ostream*>(user) << line << '\n'; }

// One line per public field that differs, then one per setting whose value
// differs between the settings the driver takes from each DEVMODE.
void reportChanges(kvdrvui::DriverInterface& driver, const std::vector<uint8_t>& before,
    const std::vector<uint8_t>& after, std::ostream& out)
{
    static const struct {
        const char* name;
        size_t at;
    } fields[] = {
        {"dmOrientation", kOrientation},
        {"dmPaperSize", kPaperSize},
        {"dmPaperLength", kPaperLength},
        {"dmPaperWidth", kPaperWidth},
        {"dmScale", kScale},
        {"dmCopies", kCopies},
        {"dmDefaultSource", kDefaultSource},
        {"dmPrintQuality", kPrintQuality},
        {"dmColor", kColor},
        {"dmDuplex", kDuplex},
        {"dmYResolution", kYResolution},
        {"dmCollate", kCollate},
    };
    // The field reads below take fixed offsets within the public part, so both DEVMODEs must hold
    // all of it. An empty result of printerDevMode ends here.
    if (before.size() < kPublicSize || after.size() < kPublicSize) {
        out << "no DEVMODE to compare\n";
        return;
    }
    int changes = 0;
    for (const auto& field : fields) {
        // The stored values are compared directly, without asking dmFields whether a field is
        // marked as set.
        const int16_t was = getI16(before.data(), field.at);
        const int16_t now = getI16(after.data(), field.at);
        if (was == now) continue;
        out << "changed " << field.name << ": " << was << " -> " << now << '\n';
        ++changes;
    }
    const std::string wasForm = kv::platform::utf16ToUtf8(getName(before.data(), kFormName));
    const std::string nowForm = kv::platform::utf16ToUtf8(getName(after.data(), kFormName));
    if (wasForm != nowForm) {
        out << "changed dmFormName: \"" << sheetPrintable(wasForm) << "\" -> \"" << sheetPrintable(nowForm) << "\"\n";
        ++changes;
    }
    // `changes` counts the public fields and the form name only; the settings report below states
    // its own result.
    if (changes == 0) out << "no DEVMODE field changed\n";
    const auto settingsChanges = driver.reportEntry<decltype(&KvdrvuiSettingsChanges)>("KvdrvuiSettingsChanges");
    // The report's lines are held back until the call succeeds, so a failed comparison prints its
    // message and no partial list.
    std::ostringstream lines;
    if (settingsChanges == nullptr ||
        !settingsChanges(
            driver.printer(), before.data(), before.size(), after.data(), after.size(), writeSheetLine, &lines))
        out << "the settings were not compared: the settings report module is missing beside kvdrvui\n";
    else
        out << lines.str();
}

}  // namespace

namespace kvdrvui {

// Returns 0 when the sheets were shown, a cancelled sheet included, and 1 on failure. The files
// named in the request are read before the driver is loaded, so a wrong path stops the run before
// any sheet appears.
int runSheet(const std::string& printer, const SheetRequest& request, std::ostream& out, std::ostream& err)
{
    // Built from a plain bool, so it holds a value and can be dereferenced below without a test.
    const std::optional<bool> document = request.document;
    const std::optional<fs::path>& script = request.script;
    const std::optional<fs::path>& pictures = request.pictures;
    const std::optional<fs::path>& input = request.input;
    const std::optional<fs::path>& output = request.output;
    std::vector<uint8_t> given;
    if (input) {
        const auto content = kv::platform::readWholeFile(*input, kLargestSheetDevMode);
        // A shorter file could not hold the public fields. It also follows that `given` is empty
        // only when no input file was named, which the code below relies on.
        if (!content || content->size() < kPublicSize) {
            err << "kvdrvui: cannot read a DEVMODE from " << sheetPrintable(input->string()) << '\n';
            return 1;
        }
        given.assign(content->begin(), content->end());
    }
    std::string text;
    if (script) {
        const auto content = kv::platform::readWholeFile(*script, kMaxScriptBytes);
        if (!content) {
            err << "kvdrvui: cannot read " << sheetPrintable(script->string()) << '\n';
            return 1;
        }
        text = *content;
    }
    std::error_code ec;
    // create_directories answers false for a directory that already exists, so existence is tested
    // first.
    if (pictures && !fs::is_directory(*pictures, ec) && !fs::create_directories(*pictures, ec)) {
        err << "kvdrvui: cannot make the directory " << sheetPrintable(pictures->string()) << '\n';
        return 1;
    }
    DriverInterface driver(printer, err);
    if (!driver.ready()) return 1;
    auto properties = driver.entry<SheetDocumentPropertiesProc>("DrvDocumentProperties");
    auto printerProperties = driver.entry<SheetPrinterPropertiesProc>("PrinterProperties");
    // Both entries are required, though one request calls only one of them.
    if (properties == nullptr || printerProperties == nullptr) {
        err << "kvdrvui: KVDRVUI lacks its property entries\n";
        return 1;
    }

    kv::ui::resetScript();
    kv::ui::clearJournal();
    std::vector<fs::path> written;
    std::string pictureError;
    // Queued ahead of the script, so the pictures show the pages before its steps change them. The
    // captured references stay valid because the sheet runs while this function waits for it.
    if (pictures) kv::ui::scriptCall([&](HWND sheet) { writePictures(sheet, *pictures, written, pictureError); });
    std::string scriptError;
    // Without a script the text is empty, which queues just a cancel and cannot fail; `script` is
    // therefore set whenever the error below is written.
    if (!queueScript(text, scriptError)) {
        kv::ui::disarmScript();
        err << "kvdrvui: " << sheetPrintable(script->string()) << ": " << scriptError << '\n';
        return 1;
    }

    std::vector<uint8_t> before, after;
    long answer = 0;
    DWORD error = 0;
    if (*document) {
        // The document sheets start from the given DEVMODE or else the
        // printer's current one.
        const LONG size = properties(nullptr, driver.printer(), driver.name(), nullptr, nullptr, 0);
        // The room is the largest of the driver's size, kTotalSize and the given file, with a
        // negative answer counted as 0. If the driver asks for 1200 bytes and the file has 2000,
        // both buffers get at least 2000.
        const size_t room = std::max({static_cast<size_t>(std::max<LONG>(size, 0)), kTotalSize, given.size()});
        before.assign(room, 0);
        after = before;
        if (!given.empty())
            std::copy(given.begin(), given.end(), before.begin());
        else
            (void)properties(nullptr, driver.printer(), driver.name(), reinterpret_cast<DEVMODEW*>(before.data()),
                nullptr, DM_OUT_BUFFER);
        // Cleared so that the error printed later comes from the sheet call and not from an
        // earlier one.
        SetLastError(0);
        answer = properties(nullptr, driver.printer(), driver.name(), reinterpret_cast<DEVMODEW*>(after.data()),
            reinterpret_cast<DEVMODEW*>(before.data()), DM_PROMPT | DM_IN_BUFFER | DM_OUT_BUFFER);
        error = GetLastError();
        // A cancelled sheet leaves the output as it was: nothing changed.
        if (answer != IDOK) after = before;
    } else {
        // The device sheets hand back no DEVMODE, so the printer's default in the spooler is read
        // before and after the call and the two are compared.
        before = printerDevMode(driver.printer());
        SetLastError(0);
        answer = printerProperties(nullptr, driver.printer());
        error = GetLastError();
        after = printerDevMode(driver.printer());
    }
    kv::ui::disarmScript();

    for (const auto& entry : kv::ui::journalEntries())
        out << entry.kind << ": " << sheetPrintable(entry.text) << '\n';
    for (const auto& file : written)
        out << "wrote " << sheetPrintable(file.string()) << '\n';
    out << (*document ? "DrvDocumentProperties" : "PrinterProperties") << ": result " << answer << ", last error "
        << error << '\n';
    reportChanges(driver, before, after, out);
    // The DEVMODE the sheet gave back, only when it was confirmed.
    if (output && *document && answer == IDOK) {
        // The buffer may be longer than the DEVMODE in it, so only the length its own fields state
        // is written: 220 + 980 gives 1200 bytes from a buffer of 2000.
        const size_t length = size_t {getU16(after.data(), kSize)} + getU16(after.data(), kDriverExtraAt);
        if (length < kPublicSize || length > after.size() ||
            !kv::platform::replaceFile(*output, std::string(after.begin(), after.begin() + length))) {
            err << "kvdrvui: cannot write " << sheetPrintable(output->string()) << '\n';
            return 1;
        }
        out << "wrote " << length << " bytes to " << sheetPrintable(output->string()) << '\n';
    }
    // Tested late, so a failed picture does not hold back the journal, the changes or the output
    // file; it still makes the run fail.
    if (!pictureError.empty()) {
        err << "kvdrvui: " << pictureError << '\n';
        return 1;
    }
    // The pictures are taken from inside the modal loop, so none written and no error means that
    // no page could be selected there.
    if (pictures && written.empty()) {
        err << "kvdrvui: no page was shown to picture\n";
        return 1;
    }
    // DrvDocumentProperties with a prompt answers IDOK (1) or IDCANCEL (2) once shown and a
    // negative value on failure; PrinterProperties answers a BOOL.
    const bool shown = *document ? answer > 0 : answer != FALSE;
    if (!shown) err << "kvdrvui: the sheets could not be shown\n";
    return shown ? 0 : 1;
}

}  // namespace kvdrvui
