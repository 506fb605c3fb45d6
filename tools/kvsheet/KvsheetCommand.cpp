/*
 * Parses the kvsheet command line and runs one of its two subcommands. For a preview it turns the
 * checked strings into a PreviewOptions and hands over to runPreview. For a template it loads a
 * resource module as data, finds the dialog resource by id, prints what the parser made of it and,
 * when a picture is asked for, shows the same resource as a real dialog and saves its image. The
 * validators call the same converters that the code after parsing dereferences, so those results
 * are not tested a second time there.
 */
#include "tools/kvsheet/KvsheetCommand.h"

#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Templates.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tools/cli/ToolCommandLine.h"
#include "tools/kvsheet/PreviewCommand.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using kv::platform::utf16ToUtf8;

struct Options {
    // Zero stands for an id not yet set, since templateId refuses it.
    uint16_t id = 0;
    // Empty selects the library that defaultModule names.
    fs::path module;
    // Empty leaves the command with its text output alone.
    fs::path png;
};

// A template's id, 1 to 0xFFFF, in decimal.
std::optional<uint16_t> templateId(const std::string& text)
{
    // Wider than the result, so that 65536 is seen as too large instead of wrapping to 0.
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end test refuses trailing characters: "1000" gives 1000, while "12x" stops at the x and
    // is refused. An empty text fails in from_chars, and so does a sign or a leading space.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The driver's resource library in kvsheet's own folder.
fs::path defaultModule()
{
    // The address of this very function tells which loaded module holds it, so the folder found
    // does not depend on the working directory.
    const fs::path self =
        kv::platform::moduleFilePath(kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&defaultModule)));
    return self.parent_path() / "libKVQMRES.so";
}

std::string hex(uint32_t value)
{
    // The prefix, eight digits and the terminator take 11 characters. The digits are padded with
    // zeros: 0x50 becomes "0x00000050".
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// True for WM_INITDIALOG lets the dialog manager set the default focus; false for other messages
// leaves them to the default handling. The items thus keep the texts the template gives them.
INT_PTR quietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Shows the template as a dialog and writes its picture beside the file,
// then moves it into place.
bool writePicture(HMODULE module, uint16_t id, const fs::path& file, std::ostream& err)
{
    // A page template makes a child window: it gets a frame to live in.
    HWND frame = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 2000, 2000, nullptr, nullptr, nullptr, nullptr);
    // A modeless dialog is used because the call returns with the window at once; a modal one
    // would wait for a user to close it.
    HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), frame, &quietProcedure, 0);
    if (!dialog) {
        // The frame is tested because its own creation may have failed while the dialog was still
        // tried.
        if (frame) DestroyWindow(frame);
        err << "kvsheet: the template cannot be shown\n";
        return false;
    }
    HBITMAP picture = kv::ui::renderWindow(dialog);
    // The picture is a bitmap of its own by now, so both windows can go, the dialog before the
    // frame it lives in.
    DestroyWindow(dialog);
    if (frame) DestroyWindow(frame);
    // For out/page.png the bytes go to out/page.png.partial. Being in the same folder, it can take
    // the final name by a rename, and a reader does not meet a half-written picture under that
    // name.
    fs::path partial = file;
    partial += ".partial";
    const bool saved = picture && kv::dc::savePng(picture, partial);
    if (picture) DeleteObject(picture);
    std::error_code ec;
    // The overload with an error code reports a failure in ec instead of throwing past the
    // clean-up below.
    if (saved) fs::rename(partial, file, ec);
    if (!saved || ec) {
        // This overwrites ec, which is no longer needed: the branch fails whatever the removal
        // answers. A partial file that was not made is no error here.
        fs::remove(partial, ec);
        err << "kvsheet: cannot write " << file.string() << "\n";
        return false;
    }
    return true;
}

}  // namespace

// Declares the options, lets the parser fill them, then branches on the subcommand. The strings
// that need converting are kept as text until the parse has succeeded.
int runKvsheet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    kv::tools::ToolCommandLine commandLine("kvsheet",
        "draws a dialog template of the driver's resource library, or the print preview of a printer's settings "
        "as a page of the sheet shows it",
        {"kvsheet template ID [--module FILE] [--png FILE]",
            "kvsheet preview PRINTER [--devmode FILE] [--set KEY=VALUE]... [--watermark NAME] [--size W H] --png "
            "FILE"},
        {"kvsheet template 1000 --png out/page.png", "kvsheet preview Quill --png out/preview.png",
            "kvsheet preview Quill --set Orientation=2 --watermark DRAFT --png out/preview.png"},
        "template prints the template's caption and size in dialog units, then one line per item: its id, class, "
        "text and style in hex; the module is the driver's resource library beside kvsheet unless --module names "
        "another. preview starts from the printer's defaults, or the settings a DEVMODE file carries, changed by "
        "each --set in order (a key by name, with or without \"eAttr_\", or by number; the value a 16-bit "
        "number); a watermark the settings do not define is added with its name as its text. A picture is "
        "written whole or not at all. An error prints one line and exits with 1.\n");
    CLI::App& app = commandLine.app();
    // One subcommand has to be given, so after a successful parse a line that is not a preview is
    // a template.
    app.require_subcommand(1);
    CLI::App* templateCommand =
        commandLine.addCommand(app, "template", "prints a dialog template and with --png writes its picture");
    std::string id;
    Options options;
    // The validator answers an empty string for a good id and the message otherwise, as CLI11
    // expects.
    templateCommand->add_option("ID", id, "the template's id")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& text) { return templateId(text) ? std::string() : "not a template id: " + text; }, "",
            "template id"));
    templateCommand->add_option("--module", options.module, "the resource library")->type_name("FILE");
    templateCommand->add_option("--png", options.png, "the picture of the template shown as a dialog")
        ->type_name("FILE");
    CLI::App* previewCommand =
        commandLine.addCommand(app, "preview", "writes the print preview of a printer's settings");
    PreviewOptions preview;
    // Collected as text and converted after the parse, in the order given.
    std::vector<std::string> changes, size;
    previewCommand->add_option("PRINTER", preview.printer, "the printer's name")
        ->required()
        ->check(kv::tools::kNotEmpty);
    previewCommand->add_option("--devmode", preview.devmode, "a DEVMODE of the printer's driver")->type_name("FILE");
    kv::tools::addRepeatedOption(*previewCommand, "--set", changes, "a setting changed, in order")
        ->type_name("KEY=VALUE")
        ->check(CLI::Validator(
            [](const std::string& change) {
                return previewChange(change) ? std::string() : "not a KEY=VALUE change: " + change;
            },
            "", "change"));
    previewCommand->add_option("--watermark", preview.watermark, "the watermark selected")->type_name("NAME");
    // The validator sees one side at a time, so the message speaks of the range for both.
    previewCommand->add_option("--size", size, "the preview item's size in pixels (default 200 260)")
        ->type_name("PIXELS")
        ->expected(2)
        ->check(CLI::Validator(
            [](const std::string& side) {
                return previewNumber(side, 1, kLargestPreviewSide)
                    ? std::string()
                    : "a size is two numbers from 1 to " + std::to_string(kLargestPreviewSide);
            },
            "", "size"));
    previewCommand->add_option("--png", preview.png, "the picture written")->type_name("FILE")->required();
    // A value here means the run ends at the command line, and it is the exit status to answer.
    if (const std::optional<int> status = commandLine.parse(args, out, err)) return *status;
    if (previewCommand->parsed()) {
        // The order of the command line is kept, because runPreview applies the changes one after
        // another.
        for (const std::string& change : changes)
            preview.changes.push_back(*previewChange(change));
        // The option takes exactly two values, so a list that is not empty has both; without it
        // the defaults of PreviewOptions stay.
        if (!size.empty()) {
            preview.width = *previewNumber(size[0], 1, kLargestPreviewSide);
            preview.height = *previewNumber(size[1], 1, kLargestPreviewSide);
        }
        return runPreview(preview, out, err);
    }
    // Reached for the template subcommand alone, where ID is required and has passed the same
    // converter.
    options.id = *templateId(id);
    const fs::path modulePath = options.module.empty() ? defaultModule() : options.module;
    // Loaded as a data file: the resources can be read, but no code of the library is run.
    HMODULE module = LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        err << "kvsheet: cannot load " << modulePath.string() << "\n";
        return 1;
    }
    int status = 0;
    // The resource type is given by number, as the id is; what is found is handed to the dialog
    // template parser.
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(options.id), MAKEINTRESOURCEW(5));
    // Each step yields null when the one before it failed, so a missing resource and one that
    // cannot be parsed end in the same message below.
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const auto dialog = data ? kv::platform::parseDialogTemplate(data, SizeofResource(module, found)) : std::nullopt;
    if (!dialog) {
        err << "kvsheet: no template " << options.id << " in " << modulePath.string() << "\n";
        status = 1;
    } else {
        out << "template " << options.id << " \"" << utf16ToUtf8(dialog->caption) << "\" " << dialog->cx << "x"
            << dialog->cy << " " << hex(dialog->style) << "\n";
        // The id is printed as a signed number, so a 32-bit id of 0xFFFFFFFF reads as -1.
        for (const auto& control : dialog->controls)
            out << static_cast<int32_t>(control.id) << " " << utf16ToUtf8(control.className) << " \""
                << utf16ToUtf8(control.text) << "\" " << hex(control.style) << "\n";
        // The text is already out at this point; a picture that fails changes the exit status but
        // takes back no line.
        if (!options.png.empty() && !writePicture(module, options.id, options.png, err)) status = 1;
    }
    // Freed last, because the template data lies in the module and writePicture creates its dialog
    // from it.
    FreeLibrary(module);
    return status;
}
