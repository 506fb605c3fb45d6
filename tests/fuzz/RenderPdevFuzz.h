#pragma once
#include <cstddef>
#include <cstdint>

// Runs a PDEV of the rendering driver's Quillmark Q30/Q80 from enable to
// disable with a one-page job, through the driver's entries in the simulated
// graphics engine: bytes that begin as a stored object are stored as the
// printer's settings group 365 under the default DEVMODE, any others are the
// engine's DEVMODE (its size fields made to fit the bytes) over the installed
// settings. The driver must never crash, and the job must print either way:
// with the defaults or with what the bytes set.
void fuzzRenderPdev(const uint8_t* data, size_t size);
