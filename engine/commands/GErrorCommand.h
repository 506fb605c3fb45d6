#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MHandle.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

// What a device answers in place of a command it could not carry out: the
// 16-bit status of the failure and the command it wraps (one reference).
// Devices further down the chain pass it on without dispatching it. Codes:
// 0 a device did not handle the command, 2 a page could not be spooled, 601
// the output channel could not be made or opened, any other the status a
// visit hook answered.
//
// Stored form after the command part: version word 1, the code (16-bit), a
// 32-bit flag (1 with a wrapped command, else 0) and, with one, the wrapped
// command as an object reference.
class GErrorCommand : public MPersistentClass<GErrorCommand, GCommand, ClassID::GErrorCommand> {
public:
    GErrorCommand() = default;
    explicit GErrorCommand(const int32_t& key) : MPersistentClass(key) { }
    // `command` gains a reference.
    GErrorCommand(uint16_t errorCode, GCommand* command, const int32_t& key);
    GErrorCommand(const GErrorCommand& other) = default;
    GErrorCommand& operator=(const GErrorCommand& other) = default;

    // The command rule, equal codes and the same wrapped object.
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitErrorCommand.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    uint16_t errorCode() const { return m_errorCode; }
    // Answers the previous code.
    uint16_t setErrorCode(uint16_t code);
    // Answers this command.
    GErrorCommand* assignErrorCode(uint16_t code);
    // Not referenced for the caller; null for none.
    GCommand* command() const { return m_command.get(); }
    // The new command gains a reference before the previous one loses it.
    void setCommand(GCommand* command);
    // Forgets the wrapped command and answers it, never deleting it: when
    // this was its last reference the caller owns it.
    [[nodiscard]] GCommand* releaseCommand();

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint16_t m_errorCode = 0;
    MHandle<GCommand> m_command;
};

extern template class MPersistentClass<GErrorCommand, GCommand, ClassID::GErrorCommand>;
