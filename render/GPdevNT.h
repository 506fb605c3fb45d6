#pragma once
#include <cstdint>

class GDeviceNT;

// What DrvEnablePDEV hands the graphics engine as the PDEV, and the engine
// hands back with every later call: the driver server's handle of the
// device and the device that answers. The record lives from a successful
// DrvEnablePDEV to DrvDisablePDEV in engine memory (EngAllocMem); a reset
// exchanges the contents of two records.
struct GPdevNT {
    uint32_t serverHandle;
    GDeviceNT* device;
};
