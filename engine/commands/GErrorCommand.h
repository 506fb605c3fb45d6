#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/MHandle.h"

#include <cstdint>

// What a device answers in place of a command it could not carry out: the
// 16-bit status of the failure and the command it wraps (one reference).
// Devices further down the chain pass it on without dispatching it.
class GErrorCommand : public GCommand {
public:
    GErrorCommand() = default;
    GErrorCommand(uint16_t errorCode, GCommand* command, const int32_t& key);
    GErrorCommand(const GErrorCommand& other) = default;
    GErrorCommand& operator=(const GErrorCommand& other) = default;

    GErrorCommand* newSpecies() const override;
    GErrorCommand* copy() const override;
    RWClassID isA() const override;
    bool isKindOf(RWClassID id) const override;
    // visitErrorCommand.
    [[nodiscard]] uint16_t accept(GPeripheral* peripheral) override;

    uint16_t errorCode() const { return m_errorCode; }
    GCommand* command() const { return m_command.get(); }

private:
    uint16_t m_errorCode = 0;
    MHandle<GCommand> m_command;
};
