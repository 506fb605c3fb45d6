#include "engine/commands/GErrorCommand.h"

#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"

GErrorCommand::GErrorCommand(uint16_t errorCode, GCommand* command, const int32_t& key)
    : GCommand(key), m_errorCode(errorCode), m_command(command)
{ }

GErrorCommand* GErrorCommand::newSpecies() const { return new GErrorCommand; }

GErrorCommand* GErrorCommand::copy() const { return new GErrorCommand(*this); }

RWClassID GErrorCommand::isA() const { return ClassID::GErrorCommand; }

bool GErrorCommand::isKindOf(RWClassID id) const { return id == ClassID::GErrorCommand || GCommand::isKindOf(id); }

uint16_t GErrorCommand::accept(GPeripheral* peripheral) { return peripheral->visitErrorCommand(this); }
