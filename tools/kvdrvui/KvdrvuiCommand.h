#pragma once
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// kvdrvui: a person's way into the printer interface library KVDRVUI. It
// loads the library by name from the driver directory, as the spooler and
// applications do, and never links it.
//
//   kvdrvui install PRINTER [--model FILE]
//   kvdrvui settings PRINTER
//   kvdrvui config PRINTER
//   kvdrvui caps|forms|devmode PRINTER ...   (CapsCommands.h)
//   kvdrvui sheet PRINTER ...                (SheetCommand.h)
//
// install puts KVDRVUI, its resource library KVQMRES, the per-application
// flags library KVAPPFLAGS32 (all taken from kvdrvui's own folder) and the
// model's driver data file (default the Quillmark Q30/Q80 file the build
// made) into the driver directory, then adds the model's driver to the
// simulated spooler and the printer on port LPT1:. A printer of that name
// must be new or already use that driver.
//
// settings loads the library, acquires the printer's driver object and
// prints its current settings tree (through the engine's tree dumper), its
// three stored groups and its application flags with the DEVMODE size they
// imply. A printer met for the first time stores its defaults.
//
// config runs the printer's configuration query (the Zeldar agent's), prints
// "status N", then the lines of the configuration's model information that
// changed, each with its key's name and what it holds ("PrinterMemory = 32",
// a device's name, installed flag and selected entry): "- " before, "+ "
// after; "no change" when none did.
//
// An error prints one line on `err` and answers 1 (2 for a wrong command
// line).
int runKvdrvui(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

namespace kvdrvui {

// Installs the library's files from `from` and the model, and adds driver
// and printer as `kvdrvui install` does; false with `error` set on failure.
bool installPrinter(const std::u16string& printer, const std::filesystem::path& model,
    const std::filesystem::path& from, std::string& error);

}  // namespace kvdrvui
