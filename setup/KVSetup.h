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
}
