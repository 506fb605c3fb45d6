#pragma once
#include <cstddef>
#include <cstdint>

// Reads arbitrary bytes as a printer's stored driver objects through the
// driver server's loader and, when they load, asks the driver instance every
// question that walks the device model, settings and mapping lists.
void fuzzDriverData(const uint8_t* data, size_t size);
