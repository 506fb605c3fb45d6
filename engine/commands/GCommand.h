#pragma once
#include "engine/foundation/GCountedPtr.h"
#include "engine/foundation/MPersistentObject.h"

#include <cstdint>

class GPeripheral;

// Everything the rendering side asks of a printer travels down the device
// chain as a command. Inside a device it reaches code by double dispatch:
// the device hands itself to accept, which calls the device's visit hook for
// the command's class. A command carries one counted reference to the state
// attached to it, which a device files before it sees the command.
class GCommand : public MPersistentObject {
public:
    GCommand() = default;
    explicit GCommand(const int32_t& key) : MPersistentObject(key) { }
    // Attaches `state` as it stands (one reference).
    GCommand(MPersistentObject* state, const int32_t& key);
    // A fresh root part (key 0); the state is shared.
    GCommand(const GCommand& other);
    GCommand& operator=(const GCommand& other);

    RWClassID isA() const override;
    bool isKindOf(RWClassID id) const override;

    // Attaches `state` in place of the current one, which loses this
    // command's reference; null leaves the command without a state.
    virtual void setState(MPersistentObject* state);
    // The attached state, not referenced for the caller; null for none.
    MPersistentObject* state() const { return m_state.get(); }

    // Calls the peripheral's visit hook for this command's class and answers
    // its status (0: success).
    [[nodiscard]] virtual uint16_t accept(GPeripheral* peripheral) = 0;
    // 1 when a command list's own operations inserted, removed or replaced
    // a child since it was made; leaves answer 0.
    virtual int32_t hasChangedChildren() const { return 0; }

private:
    GCountedPtr m_state;
};
