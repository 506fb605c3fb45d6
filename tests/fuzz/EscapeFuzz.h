#pragma once
#include <cstddef>
#include <cstdint>

// Runs the bytes as a list of escape calls on a one-page job of the rendering
// driver, through its three escape entries in the simulated graphics engine,
// on the printer the first byte chooses (even: the Quillmark Q30/Q80, PCL XL;
// odd: the Q80 PS), on a PDEV of the printer enabled once for the run. Each
// call is: the entry (byte, modulo 3: DrvEscape, DrvDrawEscape,
// DrvFontManagement), the number (a byte indexing the escapes the driver
// knows; past them, a 32-bit number follows), the input's length and the
// output's size (16 bits each), then the input. The driver must never crash
// nor touch memory outside the buffers, the page around the calls must end,
// and a later document must print a page: on the same PDEV, or on a new one
// of the printer when the calls left the PDEV's job failed.
void fuzzEscapes(const uint8_t* data, size_t size);
