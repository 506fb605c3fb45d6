#pragma once
#include <cstdint>

// Element types of the Printer Management Language, as they appear in the
// upper six bits of an element header and as value types of PML objects.
enum PMLValueType : uint8_t {
    ePMLType_ObjectId = 0,
    ePMLType_Enumeration = 1,
    ePMLType_SignedInteger = 2,
    ePMLType_Text = 4,  // starts with the symbol-set bytes 0x01 0x15
    ePMLType_Binary = 5,
    ePMLType_Prefix = 6,   // precedes an identifier in replies and traps; skipped
    ePMLType_NoValue = 7,  // decodes as the integer 0
    ePMLType_BitSet = 8,
};

// First byte of a PML message, and the trap-drain operation of the bus queue.
enum PMLCommand : uint8_t {
    ePMLCommand_Get = 0x00,
    ePMLCommand_Set = 0x04,
    ePMLCommand_EnableTrap = 0x05,
    ePMLCommand_DisableTrap = 0x06,
    ePMLCommand_Trap = 0x07,
    ePMLCommand_TrapDrain = 0x08,
    ePMLCommand_TrapAck = 0x87,
};

// Negative results of the codecs and of object requests. Outcome bytes of
// 0x80 to 0x88 in a reply map to their own codes (PMLOutcomeError).
enum PMLResult : int32_t {
    ePMLResult_InvalidArgument = -3,
    ePMLResult_BufferTooSmall = -7,
    ePMLResult_Failed = -9,
    ePMLResult_TooLong = -11,
};

// The text symbol set 277, sent before the characters of every text value.
inline constexpr uint8_t kPMLSymbolSet[2] = {0x01, 0x15};

// Identifiers that object requests accept, in bytes (one per sub-identifier).
inline constexpr uint32_t kPMLMaxRequestIdLength = 12;
