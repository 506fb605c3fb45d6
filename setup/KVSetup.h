#pragma once
#include "setup/KVSetupExport.h"

#include <cstdint>

// The installer helper's functions for printers, drivers, ports and port
// monitors. Text is in the ANSI code page. Results are 1 for success and 0
// for failure unless a line says otherwise; no function throws. Every output
// buffer comes with its size in bytes, the terminating NUL included, and a
// result that does not fit is not copied (the call fails).
extern "C" {

// Always 1.
KVSETUP_API int32_t Testing();

// 1 when a driver of that name (any letter case) is installed for the
// environment (null: this machine's), with its version in *version when given.
KVSETUP_API int32_t KVDoesDrvExist(const char* driverName, const char* environment, uint32_t* version);

// For a shared printer, copies its share name and answers 1; when the name
// does not fit, *size becomes the size needed and the answer is 0. A printer
// that is not shared answers 1 and leaves the share name untouched. 0 when
// the printer cannot be read.
KVSETUP_API int32_t KVIsPrinterShared(const char* printerName, char* shareName, uint32_t* size);

// The printer name to use for a driver on a port. The share name becomes " "
// and *shared 0. On Windows 9x a name of 32 characters or more is cut in
// place to 31. With search set, the first local printer of that driver on
// that port gives its name (and its share name with *shared 1 when shared);
// without it, the name itself when no printer has it, else the first free
// numbered name "name (2)", "name (3)", ... (on 9x "name-2" or a cut name
// ending in "-2" when the result would pass 31 characters).
KVSETUP_API int32_t KVGetFriendlyName(char* name, char* printerName, uint32_t printerNameSize, char* shareName,
    uint32_t shareNameSize, const char* portName, int32_t* shared, int32_t search);

// Installs a driver. dependentFiles separates file names by commas;
// monitorName "NULL" (any case) names none. Paths are checked and mapped to
// this host before the spooler sees them.
KVSETUP_API int32_t KVAddPrinterDriver(const char* driverName, const char* environment, const char* driverPath,
    const char* dataFile, const char* configFile, const char* dependentFiles, const char* defaultDataType,
    const char* monitorName);

// Adds the printer, or updates it when it exists. With share set it is
// shared under shareName; with makeDefault it becomes the default printer and
// (without portTimeouts) win.ini's "windows" "device" entry names it; with
// portTimeouts its port time-outs are set. Otherwise a network port
// ("\\server\queue") that the machine lacks is added as a local port, before
// the printer, unless the network-queue library names it a queue. The
// spooler takes no printer on a port that does not exist: 0 then.
KVSETUP_API int32_t KVAddPrinter(const char* printerName, const char* portName, const char* driverName,
    const char* printProcessor, const char* dataType, const char* shareName, const char* queueLibrary, int32_t share,
    int32_t makeDefault, int32_t portTimeouts);

// The printer driver directory of this machine's environment, or of
// "Windows 4.0": the spooler's answer.
KVSETUP_API int32_t KVGetPrinterDrvDir(char* buffer, uint32_t size);
KVSETUP_API int32_t KVGetAltPrinterDrvDir(char* buffer, uint32_t size);

KVSETUP_API int32_t KVDeletePrinter(const char* printerName);

// A driver that is not installed counts as deleted.
KVSETUP_API int32_t KVDeleteDriver(const char* driverName, const char* environment);

// Writes one section "<driver>,<n>" per printer of the driver into the
// profile file: "FRIENDLY PRINTER NAME", "PRINTER SHARED" ("YES" or "NO"),
// "SHARED PRINTER NAME" for a shared printer, and "PORT". 0 when the
// printers cannot be listed or a write fails.
KVSETUP_API int32_t KVGetPrinterInfo(const char* driverName, const char* profilePath);

// 1 when the system reports a service pack other than 1, 2, 3, 5 and 6.
KVSETUP_API int32_t KVIsProblematicSP();

// Opens the help file at the context number (the help engine's "context"
// command), whose topic tells how to print a test page: the help engine's
// answer, 0 for no file.
KVSETUP_API int32_t KVPrintTestPage(const char* helpFile, uint32_t context);

// Installs a port monitor; one already installed counts as installed.
KVSETUP_API int32_t KVAddMonitor(const char* monitorLibrary, const char* monitorName, const char* environment);
KVSETUP_API int32_t KVDeleteMonitor(const char* monitorName);

// Looks for a printer whose device ID names the model ("MDL:" field, any
// case) on the machine's local ports, asking with the parallel port's query
// or, with alternate set, the other one. 0 when found and the port name
// copied to portName; -1 otherwise, also when portName is null.
KVSETUP_API int32_t DetectPrinterExistence(
    char* portName, uint32_t portNameSize, const char* modelName, int32_t alternate);

// Serves the port names one by one from a list kept between calls. Index
// 0xFFFFFFFF lists the ports and answers their number in *count (0 when a
// list is kept already); an index below *count copies that port's name; an
// index equal to *count releases the list. 0 when the ports cannot be listed
// or the name does not fit.
KVSETUP_API int32_t KVGetPort(char* portName, uint32_t portNameSize, uint32_t index, uint32_t* count);

// Replaces the buffer's text by every port name, each followed by ",".
KVSETUP_API int32_t KVEnumPorts(char* buffer, uint32_t size);

// 1 when any local or connected printer has a queued job.
KVSETUP_API int32_t IsSpoolerPrinting();

// Fonts. InstallFonts copies the fonts that "font.ini" in fontFolder lists
// into the fonts folder under the Windows directory (never over a file
// there), registers each under "<display name> (TrueType)" and adds it to the
// font table, and records them in "finst.ini" in recordFolder: 1 when at
// least one was installed. A name holding a path separator or ".." is
// skipped. UninstallFonts removes exactly the recorded fonts, their values
// and the record: 1 when the record could be read.
KVSETUP_API int32_t InstallFonts(const char* fontFolder, const char* recordFolder);
KVSETUP_API int32_t UninstallFonts(const char* recordFolder);

// The sRGB profile of the colour library, installed and associated with the
// printer (1), or its association removed (the library's answer; 0 when it
// cannot be called).
KVSETUP_API int32_t InstallICM20(const char* printerName);
KVSETUP_API int32_t UnInstallICM20(const char* printerName);

// Extracts the files a list names (section: "count", "file0", "file1", ...)
// from the cabinet into the printer driver directory under their names in
// the cabinet. 0 when the setup library is missing, the driver directory
// cannot be read or the cabinet does not exist; else 1. Names holding a
// path separator or ".." are never extracted.
KVSETUP_API int32_t ExtractFromCabinet(const char* listFile, const char* section, const char* cabinet);

// Opens the document with the shell: 1 when it could.
KVSETUP_API int32_t LaunchReadMeDoc(const char* document);

// Opens, in the browser, a page that posts the driver-update form to the
// address in string 10130 of the library named (found as modules are), with
// the "name=value" fields of the ";"-separated list (at most four) and the
// operating system. The working folder is not used. Always 1.
KVSETUP_API int32_t ShowDriverInfo(const char* fields, const char* library, const char* workingFolder);

// The "*FileVersion" of a PostScript printer description, copied into
// version (size bytes) and answered converted to an integer ("2.1" gives 2);
// -1 when the file cannot be read, has no such entry or the text does not fit.
KVSETUP_API int32_t GetPSVersion(const char* file, char* version, uint32_t size);

// The web-update module (its handle in a slot of its own): loaded and set up
// by InitInetDll (1 when its "Proxy_Setup" answered non-zero), released by
// UninitializeInetDll. IsNewerVersionOnWeb loads its own reference for one
// query of `count` records built from the comma lists ("a,b," fills two
// records; text after the last comma is not used) and releases it.
// IsNewerVersionOnWebA and DownloadNewerDrv ask the module InitInetDll
// loaded, with one record; 0 without one.
KVSETUP_API int32_t InitInetDll(const char* module);
KVSETUP_API void UninitializeInetDll();
KVSETUP_API int32_t IsNewerVersionOnWeb(const char* module, const uint16_t* language, const char* systemName,
    const char* versions, const char* textsB, const char* textsA, int32_t queryArgument, int32_t value, int32_t count);
KVSETUP_API int32_t IsNewerVersionOnWebA(const uint16_t* language, const char* systemName, const char* version,
    const char* textB, const char* textA, int32_t value);
KVSETUP_API int32_t DownloadNewerDrv(const uint16_t* language, const char* systemName, const char* version,
    const char* textB, const char* textA, int32_t downloadArgument, int32_t value);

// The network-install wizard (its handle kept from the first ObtainDDPort to
// DDCleanup): 1 when it found a print path (portName, 256 bytes, gets the
// port or queue name), 2 and 3 for its two other outcomes, 1 also when the
// module is missing. DDCleanup finishes the run: 1 for a port, 2 for a port
// of kind 0, 3 for a queue or when nothing was run.
KVSETUP_API int32_t ObtainDDPort(char* portName, const char* module, const char* product, const char* modelFilter,
    int32_t bitmapId, int32_t back, uint32_t languageId, int32_t filterFlags);
KVSETUP_API int32_t DDCleanup(char* portName);
}
