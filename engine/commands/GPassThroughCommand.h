#pragma once
#include "engine/commands/GCommand.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>
#include <memory>

// Raw printer-language bytes that must reach the output unchanged, meant for
// the one generator whose class ID it names; other generators ignore it.
//
// A command made over a caller's bytes borrows them: the caller keeps them
// alive while the command is in use, and code that keeps the command longer
// calls ownData first. A restored command owns its bytes; its copies share
// them, so a copy stays good after its source is gone.
class GPassThroughCommand : public MPersistentClass<GPassThroughCommand, GCommand, ClassID::GPassThroughCommand> {
public:
    GPassThroughCommand() = default;
    // Borrows `length` bytes from `data`; no data means no bytes.
    GPassThroughCommand(const uint8_t* data, uint16_t length, RWClassID generatorClassID, const int32_t& key);
    GPassThroughCommand(const GPassThroughCommand& other) = default;
    GPassThroughCommand& operator=(const GPassThroughCommand& other);

    // The same class and command part, length, target and ownership, and the
    // same bytes (at one address, or equal byte for byte).
    bool isEquivalent(const MPersistentObject* other) const override;
    // visitPassThroughCommand.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
    // Takes a copy of borrowed bytes, so the command outlives the caller's
    // buffer.
    void ownData() override;

    const uint8_t* data() const { return m_data; }
    uint16_t length() const { return m_length; }
    RWClassID generatorClassID() const { return m_generatorClassID; }
    // 1 when the bytes belong to the command (and its copies).
    int32_t ownsData() const { return m_ownedBytes != nullptr ? 1 : 0; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::shared_ptr<const uint8_t[]> m_ownedBytes;
    const uint8_t* m_data = nullptr;
    uint16_t m_length = 0;
    RWClassID m_generatorClassID = 0;
};

extern template class MPersistentClass<GPassThroughCommand, GCommand, ClassID::GPassThroughCommand>;
