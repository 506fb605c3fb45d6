#pragma once
#include <cstddef>
#include <cstdint>

// Takes arbitrary bytes as a caller's DEVMODE (its size fields made to fit
// the bytes) through the driver object's conversion (mode 1, into a valid
// output) and its document request without sheet information, for a
// Quillmark printer of a private simulated spooler. Each answer must be a
// failure with error 87 or a whole DEVMODE of the driver.
void fuzzDevModeEntries(const uint8_t* data, size_t size);
// Ends the printer the body set up on its first call, with its state root.
void endDevModeEntriesPrinter();
