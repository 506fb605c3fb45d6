#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace kv::gdi {

// Installs a spooler printer of a model as the driver's user interface
// would: the model's driver data file (a file, or a model name looked up as
// <name>.kvm in `modelsDirectory`) becomes the printer's driver data file,
// the printer takes the model's name as its driver name and FILE: as its
// port, and the settings groups 365, 366 and 368 of the model's default
// settings (359) are stored in its printer data. The problem, or nothing.
std::optional<std::string> installPrinter(
    const std::u16string& printer, const std::string& model, const std::filesystem::path& modelsDirectory);

}  // namespace kv::gdi
