#pragma once

// Port kinds by name.
enum PortKind : int {
    ePortKind_File = 1,  // "FILE:"
    ePortKind_Other = 2,
    ePortKind_Parallel = 3,  // "LPTn" or "LPTn:"
    ePortKind_Serial = 4,    // "COMn" or "COMn:"
    ePortKind_Network = 5,   // "\\server\share"
};

// The kind of a port from its name (letters in any case). A null name is
// another kind of port.
extern "C" int ClassifyPortName(const char16_t* portName);
