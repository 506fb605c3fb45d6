#pragma once
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// The kvdrvui commands that ask a printer's driver interface library, loaded
// from the driver directory, what it can do and for DEVMODEs:
//   caps PRINTER [INDEX...]  the capability answers, arrays decoded
//   forms PRINTER            the spooler's forms and which ones are offered
//   devmode PRINTER [--in FILE] [--out FILE] [--convert | --default | --fmode N]
// Each answers 0, or 1 on failure; kvdrvui has read the command line.
namespace kvdrvui {

// A capability index or a DEVMODE call's mode, 0 to 0xFFFF, decimal or hex
// ("0x5048"); empty when the text is not one.
std::optional<int> parseIndex(const std::string& text);

// What kvdrvui devmode asks: DrvConvertDevMode of --in, the driver's default,
// or DrvDocumentPropertySheets with the mode (DM_OUT_BUFFER unless given).
struct DevmodeRequest {
    std::optional<std::filesystem::path> input, output;
    bool convert = false;
    bool defaults = false;
    std::optional<int> mode;
};

// `indexes` as parseIndex reads them; all the capabilities when empty.
int runCaps(const std::string& printer, const std::vector<int>& indexes, std::ostream& out, std::ostream& err);
int runForms(const std::string& printer, std::ostream& out, std::ostream& err);
int runDevmode(const std::string& printer, const DevmodeRequest& request, std::ostream& out, std::ostream& err);

}  // namespace kvdrvui
