/*
 * Builds page commands whose state goes through keyedState with the page-state key before the base
 * class receives it; their own stored part is a single version word.
 */
#include "engine/commands/GPageCommand.h"

#include "engine/attributes/AttributeKeys.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

GPageCommand::GPageCommand() : MPersistentClass(keyedState(nullptr, eAttr_PageState), 0) { }

GPageCommand::GPageCommand(const int32_t& key) : MPersistentClass(keyedState(nullptr, eAttr_PageState), key) { }

GPageCommand::GPageCommand(MPersistentObject* state, const int32_t& key)
    : MPersistentClass(keyedState(state, eAttr_PageState), key)
{ }

void GPageCommand::setState(MPersistentObject* state) { attachStateOfKind(state, ClassID::GState, eAttr_PageState); }

template <class Sink>
void GPageCommand::saveFields(Sink& sink) const
{
    sink << version();
}

// The version is read although nothing here depends on it, so that the source moves past the word
// saveFields wrote.
template <class Source>
void GPageCommand::restoreFields(Source& source)
{
    (void)readVersion(source);
}

template class MPersistentClass<GPageCommand, GCommand, ClassID::GPageCommand>;
