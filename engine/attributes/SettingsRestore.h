#pragma once
#include "platform/rw/RWCollectable.h"

class MPersistentObject;
class RWFile;
class RWvistream;

// Restores settings trees that come from outside the process (DEVMODEs,
// printer data). Only attribute, value and state classes are taken; any
// other class anywhere in the tree fails the restore, which then answers
// null with the stream failed. Peripherals, commands, fonts, libraries and
// on-disk objects never come to life from such data, and settings that
// write raw bytes to the printer are dropped wherever they sit.
namespace SettingsRestore {

// An attribute (not a peripheral) or one of the value classes.
bool isSettingsClass(const RWCollectable& object);

// The restored tree (the caller's), or null with the stream failed; a stored
// nil fails too.
[[nodiscard]] MPersistentObject* restore(RWvistream& stream);
[[nodiscard]] MPersistentObject* restore(RWFile& file);

}  // namespace SettingsRestore
