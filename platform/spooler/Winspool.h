#pragma once
// The print spooler's calls, as the system's code makes them: printers,
// drivers, ports, monitors, forms, raw jobs and the default printer. The
// spooler is simulated; its state lives under the state root (see
// platform/spooler/SpoolerStore.h) and is shared by every process that uses
// the same root.
//
// Enumerations and Get calls follow the two-call size protocol: a buffer
// that is null or too small answers FALSE with ERROR_INSUFFICIENT_BUFFER and
// the needed byte count in pcbNeeded; a large enough buffer receives the
// fixed-size records first, then their strings (and DEVMODEs), with every
// pointer pointing into the caller's buffer. Absent strings are empty, not
// null, except pServerName, which is null for a local printer.
#include "platform/win/WinTypes.h"

struct DEVMODEA;  // the caller's DEVMODE; only dmSize and dmDriverExtra are read
struct DEVMODEW;

// Enumeration flags and printer attributes.
inline constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
inline constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
inline constexpr DWORD PRINTER_ENUM_SHARED = 0x00000020;
inline constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;

inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_ENABLE_BIDI = 0x00000800;

inline constexpr DWORD PRINTER_STATUS_PAUSED = 0x00000001;
inline constexpr DWORD PRINTER_STATUS_ERROR = 0x00000002;
inline constexpr DWORD PRINTER_STATUS_OFFLINE = 0x00000080;

// Access rights asked of OpenPrinter.
inline constexpr DWORD SERVER_ACCESS_ADMINISTER = 0x00000001;
inline constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
inline constexpr DWORD READ_CONTROL = 0x00020000;
inline constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;

inline constexpr DWORD FORM_USER = 0;
inline constexpr DWORD FORM_BUILTIN = 1;
inline constexpr DWORD FORM_PRINTER = 2;

inline constexpr DWORD PORT_TYPE_WRITE = 0x1;
inline constexpr DWORD PORT_TYPE_READ = 0x2;
inline constexpr DWORD PORT_TYPE_REDIRECTED = 0x4;
inline constexpr DWORD PORT_TYPE_NET_ATTACHED = 0x8;

// AddPrinterDriverEx and DeletePrinterDriverEx flags.
inline constexpr DWORD APD_COPY_ALL_FILES = 0x4;
inline constexpr DWORD APD_COPY_NEW_FILES = 0x8;
inline constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x1;
inline constexpr DWORD DPD_DELETE_SPECIFIC_VERSION = 0x2;
inline constexpr DWORD DPD_DELETE_ALL_FILES = 0x4;

inline constexpr DWORD JOB_STATUS_PAUSED = 0x00000001;
inline constexpr DWORD JOB_STATUS_ERROR = 0x00000002;
inline constexpr DWORD JOB_STATUS_DELETING = 0x00000004;
inline constexpr DWORD JOB_STATUS_SPOOLING = 0x00000008;
inline constexpr DWORD JOB_STATUS_PRINTING = 0x00000010;
inline constexpr DWORD JOB_STATUS_PRINTED = 0x00000080;
inline constexpr DWORD JOB_STATUS_DELETED = 0x00000100;

// Spooler error codes.
inline constexpr LONG ERROR_INVALID_LEVEL = 124;
inline constexpr LONG ERROR_INVALID_FLAGS = 1004;
inline constexpr LONG ERROR_INVALID_SHARENAME = 1215;
inline constexpr LONG ERROR_PRINTER_DRIVER_ALREADY_INSTALLED = 1795;
inline constexpr LONG ERROR_UNKNOWN_PORT = 1796;
inline constexpr LONG ERROR_INVALID_DATATYPE = 1804;
inline constexpr LONG ERROR_INVALID_ENVIRONMENT = 1805;
inline constexpr LONG ERROR_INVALID_FORM_SIZE = 1903;
inline constexpr LONG ERROR_PRINTER_DELETED = 1905;
inline constexpr LONG ERROR_INVALID_PRINTER_STATE = 1906;
inline constexpr LONG ERROR_UNKNOWN_PRINT_MONITOR = 3000;
inline constexpr LONG ERROR_PRINTER_DRIVER_IN_USE = 3001;
inline constexpr LONG ERROR_SPL_NO_STARTDOC = 3004;
inline constexpr LONG ERROR_PRINT_MONITOR_ALREADY_INSTALLED = 3006;
inline constexpr LONG ERROR_PRINT_MONITOR_IN_USE = 3008;
inline constexpr LONG ERROR_PRINTER_HAS_JOBS_QUEUED = 3009;

struct PRINTER_DEFAULTSA {
    LPSTR pDatatype;
    DEVMODEA* pDevMode;
    DWORD DesiredAccess;
};
struct PRINTER_DEFAULTSW {
    LPWSTR pDatatype;
    DEVMODEW* pDevMode;
    DWORD DesiredAccess;
};

struct PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};
struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};

struct PRINTER_INFO_2A {
    LPSTR pServerName, pPrinterName, pShareName, pPortName, pDriverName, pComment, pLocation;
    DEVMODEA* pDevMode;
    LPSTR pSepFile, pPrintProcessor, pDatatype, pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes, Priority, DefaultPriority, StartTime, UntilTime, Status, cJobs, AveragePPM;
};
struct PRINTER_INFO_2W {
    LPWSTR pServerName, pPrinterName, pShareName, pPortName, pDriverName, pComment, pLocation;
    DEVMODEW* pDevMode;
    LPWSTR pSepFile, pPrintProcessor, pDatatype, pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes, Priority, DefaultPriority, StartTime, UntilTime, Status, cJobs, AveragePPM;
};

struct PRINTER_INFO_4A {
    LPSTR pPrinterName;
    LPSTR pServerName;
    DWORD Attributes;
};
struct PRINTER_INFO_4W {
    LPWSTR pPrinterName;
    LPWSTR pServerName;
    DWORD Attributes;
};

struct PRINTER_INFO_5A {
    LPSTR pPrinterName;
    LPSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};
struct PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
};

struct DRIVER_INFO_1A {
    LPSTR pName;
};
struct DRIVER_INFO_1W {
    LPWSTR pName;
};
struct DRIVER_INFO_2A {
    DWORD cVersion;
    LPSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile;
};
struct DRIVER_INFO_2W {
    DWORD cVersion;
    LPWSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile;
};
// pDependentFiles is a multi-string: names each ended by a NUL, then a final NUL.
struct DRIVER_INFO_3A {
    DWORD cVersion;
    LPSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile, pHelpFile, pDependentFiles, pMonitorName,
        pDefaultDataType;
};
struct DRIVER_INFO_3W {
    DWORD cVersion;
    LPWSTR pName, pEnvironment, pDriverPath, pDataFile, pConfigFile, pHelpFile, pDependentFiles, pMonitorName,
        pDefaultDataType;
};

struct PORT_INFO_1A {
    LPSTR pName;
};
struct PORT_INFO_1W {
    LPWSTR pName;
};
struct PORT_INFO_2A {
    LPSTR pPortName;
    LPSTR pMonitorName;
    LPSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};
struct PORT_INFO_2W {
    LPWSTR pPortName;
    LPWSTR pMonitorName;
    LPWSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};

struct MONITOR_INFO_1A {
    LPSTR pName;
};
struct MONITOR_INFO_1W {
    LPWSTR pName;
};
struct MONITOR_INFO_2A {
    LPSTR pName;
    LPSTR pEnvironment;
    LPSTR pDLLName;
};
struct MONITOR_INFO_2W {
    LPWSTR pName;
    LPWSTR pEnvironment;
    LPWSTR pDLLName;
};

// Lengths in thousandths of a millimetre.
struct FORM_INFO_1A {
    DWORD Flags;
    LPSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
};
struct FORM_INFO_1W {
    DWORD Flags;
    LPWSTR pName;
    SIZEL Size;
    RECTL ImageableArea;
};

struct DOC_INFO_1A {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
};
struct DOC_INFO_1W {
    LPWSTR pDocName;
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};

struct JOB_INFO_1A {
    DWORD JobId;
    LPSTR pPrinterName, pMachineName, pUserName, pDocument, pDatatype, pStatus;
    DWORD Status, Priority, Position, TotalPages, PagesPrinted;
    SYSTEMTIME Submitted;
};
struct JOB_INFO_1W {
    DWORD JobId;
    LPWSTR pPrinterName, pMachineName, pUserName, pDocument, pDatatype, pStatus;
    DWORD Status, Priority, Position, TotalPages, PagesPrinted;
    SYSTEMTIME Submitted;
};

// Printers. A null or empty printer name opens the local print server, on
// which only the form calls work. pName (the server) must be null, empty or
// this machine. A printer that is not stored answers
// ERROR_INVALID_PRINTER_NAME, or ERROR_BADDB when the stored state is damaged.
BOOL OpenPrinterA(LPSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSA* pDefault);
BOOL OpenPrinterW(LPWSTR pPrinterName, HANDLE* phPrinter, PRINTER_DEFAULTSW* pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
// Level 2. The driver and every port the printer names (a pool separates
// them by commas) must exist, else ERROR_UNKNOWN_PRINTER_DRIVER or
// ERROR_UNKNOWN_PORT; SetPrinter checks the port likewise.
HANDLE AddPrinterA(LPSTR pName, DWORD Level, LPBYTE pPrinter);
HANDLE AddPrinterW(LPWSTR pName, DWORD Level, LPBYTE pPrinter);
BOOL DeletePrinter(HANDLE hPrinter);  // needs PRINTER_ACCESS_ADMINISTER
BOOL GetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2 and 5; Command must be 0. Needs PRINTER_ACCESS_ADMINISTER.
BOOL SetPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
BOOL SetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD Command);
BOOL EnumPrintersA(
    DWORD Flags, LPSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumPrintersW(
    DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
// pcchBuffer counts characters, the terminating NUL included.
BOOL GetDefaultPrinterA(LPSTR pszBuffer, LPDWORD pcchBuffer);
BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
BOOL SetDefaultPrinterA(LPCSTR pszPrinter);
BOOL SetDefaultPrinterW(LPCWSTR pszPrinter);

// Drivers. A null or empty environment is this machine's, "Windows NT x86";
// "Windows 4.0" is also known. An added driver's files are copied into the
// versioned driver directory by replacing what stands there, and its state
// is stored before the registry key that names it is written.
BOOL AddPrinterDriverA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo);  // levels 2 and 3
BOOL AddPrinterDriverW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo);
BOOL AddPrinterDriverExA(LPSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
BOOL AddPrinterDriverExW(LPWSTR pName, DWORD Level, LPBYTE pDriverInfo, DWORD dwFileCopyFlags);
BOOL DeletePrinterDriverA(LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName);
BOOL DeletePrinterDriverW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName);
BOOL DeletePrinterDriverExA(
    LPSTR pName, LPSTR pEnvironment, LPSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag);
BOOL DeletePrinterDriverExW(
    LPWSTR pName, LPWSTR pEnvironment, LPWSTR pDriverName, DWORD dwDeleteFlag, DWORD dwVersionFlag);
BOOL GetPrinterDriverA(
    HANDLE hPrinter, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL GetPrinterDriverW(
    HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL EnumPrinterDriversA(LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
    LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumPrinterDriversW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
    LPDWORD pcbNeeded, LPDWORD pcReturned);
// Level 1: the directory as a NUL-terminated host path.
BOOL GetPrinterDriverDirectoryA(
    LPSTR pName, LPSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL GetPrinterDriverDirectoryW(
    LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory, DWORD cbBuf, LPDWORD pcbNeeded);

// Ports and port monitors.
BOOL EnumPortsA(LPSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPorts, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL AddPortExA(LPSTR pName, DWORD Level, LPBYTE lpBuffer, LPSTR lpMonitorName);  // level 1
BOOL AddPortExW(LPWSTR pName, DWORD Level, LPBYTE lpBuffer, LPWSTR lpMonitorName);
BOOL AddMonitorA(LPSTR pName, DWORD Level, LPBYTE pMonitors);  // level 2
BOOL AddMonitorW(LPWSTR pName, DWORD Level, LPBYTE pMonitors);
BOOL DeleteMonitorA(LPSTR pName, LPSTR pEnvironment, LPSTR pMonitorName);
BOOL DeleteMonitorW(LPWSTR pName, LPWSTR pEnvironment, LPWSTR pMonitorName);
BOOL EnumMonitorsA(LPSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumMonitorsW(LPWSTR pName, DWORD Level, LPBYTE pMonitors, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);

// Forms, on a printer or the server handle; the forms are the machine's.
// Built-in forms come first, in DEVMODE paper-code order (position 1 is
// Letter, 9 is A4), then user and printer forms in the order they were added.
BOOL EnumFormsA(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded, LPDWORD pcReturned);
BOOL GetFormA(HANDLE hPrinter, LPSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL AddFormA(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL SetFormA(HANDLE hPrinter, LPSTR pFormName, DWORD Level, LPBYTE pForm);
BOOL SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);
BOOL DeleteFormA(HANDLE hPrinter, LPSTR pFormName);
BOOL DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

// Raw jobs. A job ends as a file in the spool directory with its record beside
// it (see SpoolerControl). StartDocPrinter answers the job ID, 0 on failure.
DWORD StartDocPrinterA(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);  // level 1
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL StartPagePrinter(HANDLE hPrinter);
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndPagePrinter(HANDLE hPrinter);
BOOL EndDocPrinter(HANDLE hPrinter);
BOOL AbortPrinter(HANDLE hPrinter);
// Level 1; the printer's queued jobs in submission order.
BOOL EnumJobsA(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
    LPDWORD pcReturned);
BOOL EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded,
    LPDWORD pcReturned);
