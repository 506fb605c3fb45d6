#pragma once
#include <filesystem>
#include <string_view>

namespace kv::platform {

// The file of a printer's stored driver objects (its device model and
// mappings), in the spool directory: the printer's name made one file name
// ('/', '\' and ':' become '_') with ".dat". What the graphics engine's
// EngGetPrinterDataFileName answers for a device of the printer and what the
// engine's host services name as the printer's stored objects: one place.
std::filesystem::path driverDataFile(std::u16string_view printerName);

}  // namespace kv::platform
