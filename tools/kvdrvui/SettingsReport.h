#pragma once
// The settings report module kvdrvui loads beside itself once the printer
// interface library is loaded: it is linked against that library by its
// soname, so it binds to the copy loaded from the driver directory and
// reaches that copy's driver objects. Its one entry acquires the printer's
// driver object as every entry of the library does and reports its current
// settings tree, its stored groups and its application flags with the
// DEVMODE size they imply, one line at a time through `write`. TRUE when the
// driver object could be had.
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <cstdint>

using SettingsReportWriter = void (*)(const char* line, void* user);

extern "C" BOOL KvdrvuiSettingsReport(HANDLE printer, SettingsReportWriter write, void* user);

// The configuration query of the printer's driver object (the device
// configuration through the providers, such as the Zeldar agent's, and the
// UI plug-ins): its status, then each line of the configuration's model
// information that the query changed, "- " before and "+ " after. TRUE when
// the driver object could be had.
extern "C" BOOL KvdrvuiConfigReport(HANDLE printer, SettingsReportWriter write, void* user);

// The settings two DEVMODEs carry, each taken by the printer's driver object
// as it takes a DEVMODE handed in (its own settings tree when the DEVMODE is
// a whole one of the driver, then the public fields): one line for each
// setting whose value differs, "KEY NAME: OLD -> NEW", the key of a setting
// inside a group after the group's ("364/255 RenderMode: 1 -> 2"), "(none)"
// for a side that lacks it. "no setting changed" when none differs. Each
// DEVMODE is `size` bytes long at most. TRUE when the driver object could
// be had.
extern "C" BOOL KvdrvuiSettingsChanges(HANDLE printer, const uint8_t* before, size_t beforeSize, const uint8_t* after,
    size_t afterSize, SettingsReportWriter write, void* user);
