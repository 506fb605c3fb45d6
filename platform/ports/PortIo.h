#pragma once
#include "platform/win/WinTypes.h"

// Local printer ports as devices. A local port name ("LPT1:", "COM2:",
// "USB001") names the device "\\.\" + the name without its final ':', which
// lies at <root>/devices/<name> (see PathMapping.h). The device is either a
// port driver (a socket, see PortDevice.h), which is asked for the device ID
// with its device-ID control, or, on a simply simulated port, a file whose
// content is what the printer on the port answers to a device-ID query.

inline constexpr LONG ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD IOCTL_PAR_QUERY_DEVICE_ID = 0x16000C;  // the parallel port's IEEE 1284 ID query
inline constexpr DWORD kPortDeviceIdAlternate = 17;           // the same query through another port driver

// Opens the port for reading and writing, reads the IEEE 1284 device ID of
// the printer on it into buffer (at most size bytes, not terminated) with the
// count in *returned, and closes the port. FALSE with ERROR_FILE_NOT_FOUND
// when the port cannot be opened (no device there, a network or file port),
// ERROR_INVALID_FUNCTION for another control code, ERROR_INVALID_PARAMETER
// for a missing argument.
BOOL QueryPortDeviceId(LPCSTR portName, DWORD controlCode, LPVOID buffer, DWORD size, LPDWORD returned);
