#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GGraphicAttribute.h"

#include <cstdint>

// How source, pattern and destination combine. Kind 0: a ROP3 in the low
// byte of the code; kind 1: foreground operation in the low byte, background
// in the high byte (0xA0 to 0xAF draws transparently); kind 2: not set.
class GRasterOperation : public MPersistentClass<GRasterOperation, GGraphicAttribute, ClassID::GRasterOperation> {
public:
    GRasterOperation() = default;
    GRasterOperation(uint16_t code, int32_t codeKind, const int32_t& key)
        : MPersistentClass(key), m_code(code), m_codeKind(codeKind)
    { }
    GRasterOperation(const GRasterOperation& other) = default;
    GRasterOperation& operator=(const GRasterOperation& other) = default;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Equal codes and kinds; keys are not compared.
    bool isEquivalent(const MPersistentObject* other) const override;
    uint16_t code() const { return m_code; }
    int32_t codeKind() const { return m_codeKind; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    uint16_t m_code = 0;
    int32_t m_codeKind = 2;
};

extern template class MPersistentClass<GRasterOperation, GGraphicAttribute, ClassID::GRasterOperation>;
