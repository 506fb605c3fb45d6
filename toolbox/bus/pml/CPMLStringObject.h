#pragma once
#include "toolbox/bus/pml/CPMLObject.h"

// A PML object whose value is a text (symbol-set bytes first) or binary
// bytes, cached in a 256-byte buffer.
class CPMLStringObject final : public CPMLObject {
public:
    static constexpr size_t kValueCapacity = 256;
    static constexpr size_t kMaxSetText = 253;

    using CPMLObject::CPMLObject;

    int GetValue(uint32_t& value, uint8_t& type) override;
    int GetString(std::span<uint8_t> buffer, uint8_t& type) override;
    int SetString(std::span<const uint8_t> text, std::span<uint8_t> echo) override;
    int SetValue(uint32_t value, uint32_t& reply) override;
    void GetCachedText(std::span<uint8_t> buffer, uint8_t& type) const override;
    // Stores a text and sets the changed flag; answers the old flag.
    uint32_t SetCachedText(std::span<const uint8_t> text, uint8_t type);

protected:
    size_t ValueCapacity() const override { return kValueCapacity; }
    void StoreAnswer(std::span<const uint8_t> value, uint8_t type) override;

private:
    std::array<uint8_t, kValueCapacity> m_value {};
    uint32_t m_valueLength = 0;
};
