#include "tools/kvsheet/KvsheetCommand.h"

#include "platform/dc/DeviceContext.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Resources.h"
#include "platform/resources/Templates.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "tools/kvsheet/PreviewCommand.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

namespace fs = std::filesystem;
using kv::platform::utf16ToUtf8;

constexpr const char* kUsage = "usage: kvsheet template ID [--module FILE] [--png FILE]\n"
                               "       kvsheet preview PRINTER [--devmode FILE] [--set KEY=VALUE]... "
                               "[--watermark NAME] [--size W H] --png FILE";

struct Options {
    uint16_t id = 0;
    fs::path module;
    fs::path png;
};

std::optional<Options> parse(const std::vector<std::string>& args, std::ostream& err)
{
    if (args.size() < 2 || args[0] != "template") return std::nullopt;
    Options options;
    unsigned value = 0;
    const std::string& id = args[1];
    const auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
    if (ec != std::errc() || end != id.data() + id.size() || value == 0 || value > 0xFFFF) {
        err << "kvsheet: not a template id: " << id << "\n";
        return std::nullopt;
    }
    options.id = static_cast<uint16_t>(value);
    for (size_t i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return std::nullopt;
        if (args[i] == "--module")
            options.module = args[i + 1];
        else if (args[i] == "--png")
            options.png = args[i + 1];
        else
            return std::nullopt;
    }
    return options;
}

// The driver's resource library in kvsheet's own folder.
fs::path defaultModule()
{
    const fs::path self =
        kv::platform::moduleFilePath(kv::platform::moduleFromAddress(reinterpret_cast<const void*>(&defaultModule)));
    return self.parent_path() / "libKVQMRES.so";
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

INT_PTR quietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Shows the template as a dialog and writes its picture beside the file,
// then moves it into place.
bool writePicture(HMODULE module, uint16_t id, const fs::path& file, std::ostream& err)
{
    // A page template makes a child window: it gets a frame to live in.
    HWND frame = CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 2000, 2000, nullptr, nullptr, nullptr, nullptr);
    HWND dialog = CreateDialogParamW(module, MAKEINTRESOURCEW(id), frame, &quietProcedure, 0);
    if (!dialog) {
        if (frame) DestroyWindow(frame);
        err << "kvsheet: the template cannot be shown\n";
        return false;
    }
    HBITMAP picture = kv::ui::renderWindow(dialog);
    DestroyWindow(dialog);
    if (frame) DestroyWindow(frame);
    fs::path partial = file;
    partial += ".partial";
    const bool saved = picture && kv::dc::savePng(picture, partial);
    if (picture) DeleteObject(picture);
    std::error_code ec;
    if (saved) fs::rename(partial, file, ec);
    if (!saved || ec) {
        fs::remove(partial, ec);
        err << "kvsheet: cannot write " << file.string() << "\n";
        return false;
    }
    return true;
}

}  // namespace

int runKvsheet(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty() && args[0] == "preview") return runPreview({args.begin() + 1, args.end()}, out, err);
    const std::optional<Options> options = parse(args, err);
    if (!options) {
        err << kUsage << "\n";
        return 2;
    }
    const fs::path modulePath = options->module.empty() ? defaultModule() : options->module;
    HMODULE module = LoadLibraryExA(modulePath.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        err << "kvsheet: cannot load " << modulePath.string() << "\n";
        return 1;
    }
    int status = 0;
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(options->id), MAKEINTRESOURCEW(5));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    const auto dialog = data ? kv::platform::parseDialogTemplate(data, SizeofResource(module, found)) : std::nullopt;
    if (!dialog) {
        err << "kvsheet: no template " << options->id << " in " << modulePath.string() << "\n";
        status = 1;
    } else {
        out << "template " << options->id << " \"" << utf16ToUtf8(dialog->caption) << "\" " << dialog->cx << "x"
            << dialog->cy << " " << hex(dialog->style) << "\n";
        for (const auto& control : dialog->controls)
            out << static_cast<int32_t>(control.id) << " " << utf16ToUtf8(control.className) << " \""
                << utf16ToUtf8(control.text) << "\" " << hex(control.style) << "\n";
        if (!options->png.empty() && !writePicture(module, options->id, options->png, err)) status = 1;
    }
    FreeLibrary(module);
    return status;
}
