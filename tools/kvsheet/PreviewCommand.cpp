/*
 * Builds a printer's settings tree, changes it as asked and saves the picture that the preview
 * control draws of it. runPreview keeps a fixed order: read the DEVMODE bytes, put up the
 * process-wide services, open the printer, acquire its driver, obtain the settings, wrap them in a
 * GSheetModel, then apply watermark and changes and draw. The helpers write through that model and
 * drawPreview shows it. runPreview owns the tree and deletes it once the model is gone and before
 * the driver is released. previewNumber and previewChange also serve the command line as
 * validators.
 */
#include "tools/kvsheet/PreviewCommand.h"

#include "driverui/GDriverUIOSFactory.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/attributes/SettingsTree.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/driver/GDriverServer.h"
#include "engine/foundation/MIterator.h"
#include "platform/dc/DeviceContext.h"
#include "platform/gdi/Winddi.h"
#include "platform/host/HostConfig.h"
#include "platform/modules/Modules.h"
#include "platform/resources/Templates.h"
#include "platform/spooler/Winspool.h"
#include "platform/text/TextConversion.h"
#include "platform/ui/UiTest.h"
#include "uiplugin/pages/GPage.h"
#include "uiplugin/preview/GPreviewDrawing.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/sheet/GSettingsAccess.h"
#include "uiplugin/sheet/GSheetModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;
using kv::platform::utf8ToUtf16;

// The same id has to stand in the dialog template, in the control's item table and in the lookup
// of the window.
constexpr uint32_t kPreviewItem = 1070;
// One mebibyte, 1048576 bytes; a longer file is refused by readFile.
constexpr size_t kLargestDevMode = size_t(1) << 20;

// Reads in chunks and gives nothing for a file that cannot be opened or is too long. An empty file
// gives an empty vector, which the caller refuses by its size.
std::optional<std::vector<char>> readFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<char> bytes;
    char chunk[4096];
    // The last, short read fails but still delivers bytes, which gcount tells. A file of 5000
    // bytes comes as 4096, then 904 from a failed read, then 0, which ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + in.gcount());
        // Tested after each chunk, so an oversized file is given up after at most one chunk beyond
        // the limit.
        if (bytes.size() > kLargestDevMode) return std::nullopt;
    }
    return bytes;
}

// The process-wide services the driver objects need, made where missing
// and given back at the end.
class Services {
public:
    Services()
    {
        // An instance that is already there is used as it stands and left alone by the destructor,
        // since the members then stay null.
        if (!GOSFactory::instance()) {
            m_factory.reset(GDriverUIOSFactory::install());
            const fs::path resources = kv::platform::HostConfig::driverDirectory() / "libKVQMRES.so";
            m_library = LoadLibraryExA(resources.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
            // The factory is told the handle of the resource library, which is why the library has
            // to stay loaded as long as the factory.
            if (m_factory && m_library)
                m_factory->setValue(static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_library)));
        }
        if (!GDriverServer::instance()) {
            GDriverServer::create();
            // Kept so that the destructor deletes just the server made here.
            m_server = GDriverServer::instance();
        }
    }
    ~Services()
    {
        // The server goes first, while the factory is still in place, and the library last, as the
        // factory holds its handle. The reset is written out because members would otherwise be
        // destroyed after this body, with the library already freed.
        delete m_server;
        m_factory.reset();
        if (m_library) FreeLibrary(m_library);
    }
    // A copy would give the same server and library back twice.
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

private:
    std::unique_ptr<GOSFactory> m_factory;
    HMODULE m_library = nullptr;
    GDriverServer* m_server = nullptr;
};

// A definition of the watermark list that writes the name across the page.
GAttributeComposite* makeDefinition(const std::string& name)
{
    // The name serves twice, as the definition's name, by which it is selected, and as the text
    // drawn.
    auto* definition = new GAttributeComposite(eAttr_WatermarkDefinition);
    definition->insert(new GStringAttribute(RWCString(name.c_str()), eAttr_WatermarkDefinitionName));
    definition->insert(new GStringAttribute(RWCString(name.c_str()), eAttr_WatermarkText));
    definition->insert(new GStringAttribute(RWCString("Arial"), eAttr_WatermarkFont));
    // The remaining attributes are 16-bit numbers. The pairs hold the key first, while the
    // GValueAttribute constructor takes the value first.
    const std::pair<int32_t, int16_t> values[] = {{eAttr_WatermarkCharSet, 0}, {eAttr_WatermarkFontStyle, 1},
        {eAttr_WatermarkWeight, 0}, {eAttr_WatermarkValue390, 72}, {eAttr_WatermarkValue392, 0},
        {eAttr_WatermarkValue393, 1}, {eAttr_WatermarkValue394, 0}, {eAttr_WatermarkValue396, 0},
        {eAttr_WatermarkValue397, 0}, {eAttr_WatermarkShade, 128}, {eAttr_WatermarkRed, 255},
        {eAttr_WatermarkGreen, 255}, {eAttr_WatermarkBlue, 255}};
    for (const auto& [key, value] : values)
        definition->insert(new GValueAttribute(value, key));
    return definition;
}

// Puts the definition in the list and then selects it. The choice is made by name, so both steps
// have to use the same string.
void selectWatermark(GSheetModel& model, GAttributeComposite& settings, const std::string& name)
{
    GAttributeComposite* list = model.watermarkList();
    // Settings without a watermark list get one, so there is a place to insert the definition.
    if (!list) list = SettingsTree::ensureWatermarkList(settings);
    // The list holds the previewed definition alone, so that the --set
    // values of a watermark's keys are its own.
    list->clear();
    list->insert(makeDefinition(name));
    model.watermarkChoice().setString(eAttr_WatermarkName, RWCString(name.c_str()));
}

// Overwrites the value of a key the document settings have and otherwise adds a new attribute to
// the tree, so a change can also bring in a key the settings lacked.
void applyChange(GSheetModel& model, GAttributeComposite& settings, int32_t key, int16_t value)
{
    GSettingsAccess access = model.documentSettings();
    if (access.has(key))
        access.setValue(key, value);
    else
        settings.insert(new GValueAttribute(value, key));
}

// Shows the preview in an item of the given size and writes its picture.
bool drawPreview(GSheetModel& model, const PreviewOptions& options, std::ostream& out, std::ostream& err)
{
    // The template is built in memory and holds a single owner-drawn item, which gives the preview
    // control something to draw in.
    kv::platform::DialogTemplate dialog;
    dialog.style = WS_POPUP;
    dialog.cx = 400;
    dialog.cy = 400;
    dialog.controls.push_back(
        {kPreviewItem, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, 0, 0, 10, 10, u"Static", u""});
    const std::vector<uint8_t> bytes = kv::platform::writeDialogTemplate(dialog);
    auto page = std::make_unique<GPage>(&model, 0, 0);
    // The pair of zeros ends the table. It is static, so it outlives the control.
    static const GDialogControl::Item kItems[] = {{kPreviewItem, 901}, {0, 0}};
    auto control = std::make_unique<GPreviewDrawing>(std::make_unique<GPreviewModel>(&model), kItems);
    // Taken before the control is moved into the page, since the unique_ptr is empty afterwards;
    // the rectangles are read through it below.
    const GPreviewDrawing* drawing = control.get();
    page->addControl(std::move(control));
    // The page travels as the creation parameter, by which the window procedure gets its object.
    // The page is declared earlier and the window is destroyed before the function returns, so the
    // object outlives the window.
    HWND window = CreateDialogIndirectParamA(
        nullptr, bytes.data(), nullptr, &GPage::pageProcedure, reinterpret_cast<LPARAM>(page.get()));
    HWND item = window ? GetDlgItem(window, static_cast<int>(kPreviewItem)) : nullptr;
    // Covers both a window that was not created and one without the item; the window is destroyed
    // just in the second case.
    if (!item) {
        if (window) DestroyWindow(window);
        err << "kvsheet: the preview cannot be shown\n";
        return false;
    }
    // Replaces the 10 by 10 dialog units of the template with the size in pixels that was asked
    // for.
    MoveWindow(item, 0, 0, options.width, options.height, FALSE);
    // Rendering makes the item draw itself. The bitmap that is saved is the window's image taken
    // right after it, and this one is merely released.
    HBITMAP picture = kv::ui::renderWindow(item);
    HBITMAP shown = kv::ui::windowImage(item);
    const auto text = [](const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
            std::to_string(r.bottom);
    };
    // Read after the rendering and before the window goes, so the numbers belong to the picture
    // that is saved.
    out << "sheet " << text(drawing->sheetRect()) << "\nlabel " << text(drawing->labelRect()) << "\n";
    DestroyWindow(window);
    if (picture) DeleteObject(picture);
    // Written under a second name in the same folder and renamed when complete, so a failure
    // leaves no half picture under the final name.
    fs::path partial = options.png;
    partial += ".partial";
    const bool saved = shown && kv::dc::savePng(shown, partial);
    if (shown) DeleteObject(shown);
    std::error_code ec;
    if (saved) fs::rename(partial, options.png, ec);
    if (!saved || ec) {
        fs::remove(partial, ec);
        err << "kvsheet: cannot write " << options.png.string() << "\n";
        return false;
    }
    return true;
}

}  // namespace

// The whole text has to be a decimal number: "300" passes, "300px" and "+300" do not. A number too
// large for int fails in from_chars before the range is looked at. Both bounds are included.
std::optional<int> previewNumber(const std::string& text, int lowest, int highest)
{
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < lowest || value > highest) return std::nullopt;
    return value;
}

std::optional<std::pair<int32_t, int16_t>> previewChange(const std::string& change)
{
    // Splits at the first equals sign, so "12=-5" gives key 12 and value -5, while "12=1=2" leaves
    // "1=2" as the value and is refused.
    const size_t equals = change.find('=');
    int32_t key = 0;
    const std::string name = change.substr(0, equals);
    // Tried as a number first; a name is looked up when that fails. A key number starts at 1.
    const auto numbered = previewNumber(name, 1, 0x7FFFFFFF);
    const bool known = numbered ? (key = *numbered, true) : attributeKeyFromName(name, key);
    // Without an equals sign the whole text was taken as the name, and the missing value makes the
    // change invalid.
    const auto value =
        equals == std::string::npos ? std::nullopt : previewNumber(change.substr(equals + 1), -32768, 32767);
    if (!known || !value) return std::nullopt;
    // The range test above has made sure that the value fits in 16 bits.
    return std::make_pair(key, static_cast<int16_t>(*value));
}

int runPreview(const PreviewOptions& options, std::ostream& out, std::ostream& err)
{
    std::optional<std::vector<char>> devmode;
    // The file is read before the services and the printer are touched, so a bad one ends the run
    // with nothing to undo.
    if (!options.devmode.empty()) {
        devmode = readFile(options.devmode);
        // The bytes are read as a DEVMODEW further down, so a file shorter than that structure is
        // refused.
        if (!devmode || devmode->size() < sizeof(DEVMODEW)) {
            err << "kvsheet: " << options.devmode.string() << ": not a DEVMODE\n";
            return 1;
        }
    }
    // Declared before the printer and driver are obtained and destroyed on return, after both have
    // been given back.
    Services services;
    std::u16string name = utf8ToUtf16(options.printer);
    HANDLE printer = nullptr;
    PRINTER_DEFAULTSW access {nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(name.data(), &printer, &access)) {
        err << "kvsheet: no printer " << options.printer << "\n";
        return 1;
    }
    GDriverServer* server = GDriverServer::instance();
    uint32_t handle = 0;
    // The cast gives null when the server hands out an object of another kind, which is treated
    // like a driver that did not start. The handle is what release needs later.
    auto* driver = server
        ? dynamic_cast<GNTPrinterInterface*>(server->acquire(new GPrinterKey(printer, RWWString()), &handle))
        : nullptr;
    int status = 0;
    GAttributeComposite* settings = nullptr;
    if (!driver) {
        err << "kvsheet: the driver of " << options.printer << " cannot be started\n";
        status = 1;
    } else if (devmode) {
        GNTDevMode unpacker(*driver, nullptr);
        // Either source gives a tree that is deleted at the end of this function; null sets the
        // status to 1.
        settings = unpacker.unpackSettings(reinterpret_cast<const DEVMODEW*>(devmode->data()));
        if (!settings) {
            err << "kvsheet: " << options.devmode.string() << " holds no settings of this driver\n";
            status = 1;
        }
    } else {
        settings = driver->defaultSettings();
        if (!settings) {
            err << "kvsheet: " << options.printer << " has no default settings\n";
            status = 1;
        }
    }
    // Status 0 implies that both the driver and the settings are there, so they are dereferenced
    // without another test.
    if (status == 0) {
        const RWWString resources = RWWString(
            kv::platform::utf8ToUtf16((kv::platform::HostConfig::driverDirectory() / "libKVQMRES.so").string()));
        const int loaded = GUIResources::loadResourceLibrary(resources);
        {
            // The inner block ends the model's life before the resource library is freed and the
            // settings are deleted.
            GSheetModel model(*driver, &settings, 0);
            // The watermark comes before the changes: it replaces the list with a fresh
            // definition, and a later change can then alter that definition's values.
            if (!options.watermark.empty()) selectWatermark(model, *settings, options.watermark);
            for (const auto& [key, value] : options.changes)
                applyChange(model, *settings, key, value);
            if (!drawPreview(model, options, out, err)) status = 1;
        }
        if (loaded) GUIResources::freeResourceLibrary();
    }
    // Null after a failure, for which delete does nothing.
    delete settings;
    // The driver was acquired with a key holding the printer handle, so it is released before the
    // handle is closed.
    if (driver) (void)server->release(handle);
    ClosePrinter(printer);
    return status;
}
