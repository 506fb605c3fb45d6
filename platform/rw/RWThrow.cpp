/*
 * Throws the library's errors by value; an index error gets its text from rwIndexErrMessage and
 * then leaves through the RWBoundsErr overload.
 */
#include "platform/rw/RWThrow.h"

#include "platform/rw/RWMessages.h"

void RWThrow(const RWInternalErr& error) { throw error; }

void RWThrow(const RWBoundsErr& error) { throw error; }

void RWThrowIndexErr(std::size_t index, std::size_t length) { RWThrow(RWBoundsErr(rwIndexErrMessage(index, length))); }
