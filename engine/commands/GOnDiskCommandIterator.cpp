/*
 * Passes a record on only when it is a command, and puts a new error command in place of a null or
 * foreign one.
 */
#include "engine/commands/GOnDiskCommandIterator.h"

#include "engine/commands/GErrorCommand.h"

MHandle<MPersistentObject> GOnDiskCommandIterator::handle() const
{
    MHandle<MPersistentObject> record = MOnDiskIterator::handle();
    if (record && record->isKindOf(ClassID::GCommand)) return record;
    return MHandle<MPersistentObject>(new GErrorCommand(kUnreadable, nullptr, 0));
}
