#include "tools/kvdrvui/SettingsReport.h"

#include "driverui/DevModeLayout.h"
#include "driverui/GNTDevMode.h"
#include "driverui/GNTDriver.h"
#include "driverui/GNTPrinterInterface.h"
#include "driverui/GPrinterKey.h"
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/GAttributeComposite.h"
#include "engine/attributes/GRangeAttribute.h"
#include "engine/attributes/GStringAttribute.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/device/GBin.h"
#include "engine/device/GPaperHandlingDevice.h"
#include "engine/device/GTray.h"
#include "engine/driver/GDriverServer.h"
#include "engine/foundation/GConfiguration.h"
#include "engine/foundation/GTreeDumper.h"
#include "engine/foundation/MIterator.h"
#include "platform/text/TextConversion.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tree dumped, one entry a line; none for no tree.
std::vector<std::string> dumpedLines(const MPersistentObject* tree)
{
    std::vector<std::string> lines;
    if (tree == nullptr) return lines;
    std::ostringstream text;
    GTreeDumper dumper(&text);
    DumpTree(tree, 1, &dumper);
    std::istringstream in(text.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void reportTree(const char* title, const MPersistentObject* tree, SettingsReportWriter write, void* user)
{
    write(title, user);
    if (tree == nullptr) {
        write("  (none)", user);
        return;
    }
    for (const std::string& line : dumpedLines(tree))
        write(line.c_str(), user);
}

// What an object holds, as the configuration report shows it: " = N" for a
// value or range, " = \"TEXT\"" for a string, a device's name, whether it
// is installed and its selected entry, a tray's or bin's name; nothing for
// other objects.
std::string heldValue(const MPersistentObject* object)
{
    if (const auto* value = dynamic_cast<const GValueAttribute*>(object)) return " = " + std::to_string(value->value());
    if (const auto* range = dynamic_cast<const GRangeAttribute*>(object)) return " = " + std::to_string(range->value());
    if (const auto* text = dynamic_cast<const GStringAttribute*>(object))
        return " = \"" + std::string(text->value().data()) + "\"";
    if (const auto* device = dynamic_cast<const GPaperHandlingDevice*>(object))
        return " \"" + std::string(device->name().data()) + "\" installed " + std::to_string(device->isInstalled()) +
            " entry " + std::to_string(device->selectedEntry());
    if (const auto* tray = dynamic_cast<const GTray*>(object)) return " \"" + std::string(tray->name().data()) + "\"";
    if (const auto* bin = dynamic_cast<const GBin*>(object)) return " \"" + std::string(bin->name().data()) + "\"";
    return std::string();
}

void addTreeLines(const MPersistentObject* object, uint32_t depth, std::vector<std::string>& lines)
{
    std::string line;
    for (uint32_t level = 0; level < depth; ++level)
        line += "  |";
    const int32_t key = object->key();
    const char* name = attributeKeyName(key);
    line += ' ';
    line += name != nullptr ? std::string(name).substr(std::strlen("eAttr_")) : "(" + std::to_string(key) + ")";
    lines.push_back(line + heldValue(object));
    std::unique_ptr<MIterator> children(object->newIterator());
    while (children && ++*children)
        if (children->key() != nullptr) addTreeLines(children->key(), depth + 1, lines);
}

// The tree, one entry a line: its key's name (or number) and what it holds.
std::vector<std::string> treeLines(const MPersistentObject* tree)
{
    std::vector<std::string> lines;
    if (tree != nullptr) addTreeLines(tree, 1, lines);
    return lines;
}

// A setting's place in a tree, its name and its value as text.
struct SettingLine {
    std::string place;
    std::string name;
    std::string value;
};

// Every value, range and string attribute below the object, in tree order,
// each with its place: the keys from the top-level group down, joined by
// '/', with "#N" after a key that an earlier sibling already had.
void addSettings(const MPersistentObject* object, const std::string& place, std::vector<SettingLine>& lines)
{
    std::unique_ptr<MIterator> children(object->newIterator());
    std::map<int32_t, int> seen;
    while (children && ++*children) {
        const MPersistentObject* child = children->key();
        if (child == nullptr) continue;
        const int32_t key = child->key();
        const int repeat = seen[key]++;
        const std::string own = place + (place.empty() ? "" : "/") + std::to_string(key) +
            (repeat == 0 ? "" : "#" + std::to_string(repeat));
        const std::string held = heldValue(child);
        if (held.starts_with(" = ")) {
            const char* name = attributeKeyName(key);
            lines.push_back({own, name != nullptr ? std::string(name).substr(std::strlen("eAttr_")) : std::string(),
                held.substr(3)});
        }
        if (child->isComposite()) addSettings(child, own, lines);
    }
}

// The settings tree the driver object's DEVMODE handling makes of a
// DEVMODE: a fresh DEVMODE object of the printer takes it as a DEVMODE
// handed in. Empty for a DEVMODE too short to hold its public part.
std::vector<SettingLine> takenSettings(GNTDriver& driver, const uint8_t* devmode, size_t size)
{
    std::vector<SettingLine> lines;
    if (devmode == nullptr || size < DevModeLayout::kPublicSize) return lines;
    // Never more than the caller's bytes, whatever the DEVMODE's sizes say.
    std::vector<uint8_t> bytes(devmode, devmode + size);
    const size_t claimed = GDevModeStorage::extentOf(reinterpret_cast<const DEVMODEW*>(bytes.data()));
    if (claimed > size) {
        DevModeLayout::putU16(bytes.data(), DevModeLayout::kSize, static_cast<uint16_t>(DevModeLayout::kPublicSize));
        DevModeLayout::putU16(bytes.data(), DevModeLayout::kDriverExtraAt, 0);
    }
    GNTDevMode taker(driver, driver.printerHandle());
    (void)taker.mergeFrom(reinterpret_cast<const DEVMODEW*>(bytes.data()));
    if (taker.settings() != nullptr) addSettings(taker.settings(), std::string(), lines);
    return lines;
}

// Runs the report on the printer's driver object, then closes the printer
// and releases the object: TRUE; FALSE without a driver server, a writer or
// a driver object, or when the report throws.
template <typename Report>
BOOL reportOnDriver(HANDLE printer, SettingsReportWriter write, Report report)
{
    GDriverServer* server = GDriverServer::instance();
    if (server == nullptr || write == nullptr) return FALSE;
    uint32_t handle = 0;
    GNTPrinterInterface* driver = nullptr;
    try {
        driver = dynamic_cast<GNTPrinterInterface*>(server->acquire(new GPrinterKey(printer, RWWString()), &handle));
        if (driver == nullptr) return FALSE;
        report(*driver);
        driver->closePrinter();
        (void)server->release(handle);
        return TRUE;
    } catch (...) {
        if (driver) (void)server->release(handle);
        return FALSE;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL KvdrvuiConfigReport(
    HANDLE printer, SettingsReportWriter write, void* user)
{
    return reportOnDriver(printer, write, [&](GNTPrinterInterface& driver) {
        GConfiguration* config = driver.configuration();
        const MPersistentObject* model = config ? config->findByKey(eAttr_ModelInfo) : nullptr;
        const std::vector<std::string> before = treeLines(model);
        const uint16_t status = driver.queryDeviceConfiguration();
        const std::vector<std::string> after = treeLines(model);
        write(("status " + std::to_string(status)).c_str(), user);
        std::multiset<std::string> unchanged(before.begin(), before.end());
        std::multiset<std::string> added;
        for (const auto& line : after) {
            const auto found = unchanged.find(line);
            if (found != unchanged.end())
                unchanged.erase(found);
            else
                added.insert(line);
        }
        for (const auto& line : before)
            if (unchanged.count(line) > 0) write(("- " + line).c_str(), user);
        for (const auto& line : after)
            if (added.count(line) > 0) write(("+ " + line).c_str(), user);
        if (unchanged.empty() && added.empty()) write("no change", user);
    });
}

extern "C" __attribute__((visibility("default"))) BOOL KvdrvuiSettingsReport(
    HANDLE printer, SettingsReportWriter write, void* user)
{
    return reportOnDriver(printer, write, [&](GNTPrinterInterface& driver) {
        // A printer met for the first time stores its defaults, which needs a
        // handle that may write its data.
        (void)driver.probeWriteAccess();
        (void)driver.loadSettings(nullptr);

        const std::string heading = "printer " + kv::platform::utf16ToUtf8(driver.printerName().str()) + " (driver " +
            kv::platform::utf16ToUtf8(driver.driverName().str()) + ", port " +
            kv::platform::utf16ToUtf8(driver.portName().str()) + ")";
        write(heading.c_str(), user);
        const std::unique_ptr<GAttributeComposite> current(driver.currentSettings());
        reportTree("current settings", current.get(), write, user);
        for (const int32_t key : {eAttr_PrinterOptions, eAttr_StoredDefinitions, eAttr_StoredSettings}) {
            const std::unique_ptr<GAttributeComposite> stored(driver.readStoredObject(key));
            reportTree(("stored group " + std::to_string(key)).c_str(), stored.get(), write, user);
        }
        char flags[96];
        std::snprintf(flags, sizeof flags, "application flags 0x%08X: DEVMODE of %d bytes",
            static_cast<unsigned>(driver.applicationFlags()), driver.devModeSize(0));
        write(flags, user);

        driver.dropDevMode();
    });
}

extern "C" __attribute__((visibility("default"))) BOOL KvdrvuiSettingsChanges(HANDLE printer, const uint8_t* before,
    size_t beforeSize, const uint8_t* after, size_t afterSize, SettingsReportWriter write, void* user)
{
    return reportOnDriver(printer, write, [&](GNTPrinterInterface& driver) {
        const std::vector<SettingLine> was = takenSettings(driver, before, beforeSize);
        const std::vector<SettingLine> now = takenSettings(driver, after, afterSize);
        std::map<std::string, const SettingLine*> wasByPlace;
        for (const SettingLine& line : was)
            wasByPlace.emplace(line.place, &line);
        int changes = 0;
        const auto report = [&](const SettingLine& line, const std::string& old, const std::string& value) {
            const std::string text = line.place + " " + line.name + ": " + old + " -> " + value;
            write(text.c_str(), user);
            ++changes;
        };
        std::set<std::string> placesNow;
        for (const SettingLine& line : now) {
            placesNow.insert(line.place);
            const auto found = wasByPlace.find(line.place);
            if (found == wasByPlace.end())
                report(line, "(none)", line.value);
            else if (found->second->value != line.value)
                report(line, found->second->value, line.value);
        }
        for (const SettingLine& line : was)
            if (placesNow.count(line.place) == 0) report(line, line.value, "(none)");
        if (changes == 0) write("no setting changed", user);
    });
}
