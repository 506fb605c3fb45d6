#pragma once
#include "platform/rw/RWBoundsErr.h"
#include "platform/rw/RWInternalErr.h"

#include <cstddef>

// Raise a class library error. Every index error goes through
// RWThrowIndexErr so that its text is the library's.
[[noreturn]] void RWThrow(const RWInternalErr& error);
[[noreturn]] void RWThrow(const RWBoundsErr& error);
[[noreturn]] void RWThrowIndexErr(std::size_t index, std::size_t length);
