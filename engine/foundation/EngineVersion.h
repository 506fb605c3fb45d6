#pragma once
#include "platform/rw/RWCString.h"

#include <cstdint>

// The engine's version, 4.2.1.8, as two words of two 16-bit parts each, high
// half first: 0x40002 and 0x10008.
extern "C" void EngineVersion(uint32_t* first, uint32_t* second);
// The build stamp: "Dec 21 2000" and "18:37:21".
extern "C" void EngineBuildDate(RWCString* date);
extern "C" void EngineBuildTime(RWCString* time);

// The engine's number in the format field of the driver's private DEVMODE
// header: images written by another engine format are not taken whole.
extern "C" const uint16_t EngineFormatNumber;
