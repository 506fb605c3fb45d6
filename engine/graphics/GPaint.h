#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"

#include <cstdint>

class GVisitor;

// What marks are made with: a colour or a pattern. Pens and brushes share a
// paint through counted references; a paint reaches a generator through its
// holder. Equivalence is the root's (equal keys).
class GPaint : public MPersistentClass<GPaint, MPersistentObject, ClassID::GPaint> {
public:
    GPaint() = default;
    GPaint(const GPaint& other) = default;
    GPaint& operator=(const GPaint& other) = default;

    // Sends this paint as the pen's or the brush's colour or pattern.
    [[nodiscard]] virtual uint16_t sendAsPen(GVisitor* visitor) = 0;
    [[nodiscard]] virtual uint16_t sendAsBrush(GVisitor* visitor) = 0;

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);
};

extern template class MPersistentClass<GPaint, MPersistentObject, ClassID::GPaint>;

// Two paint holders' paints: both null equal, one null differs, otherwise the
// paints' isEquivalent decides.
bool equivalentPaints(const GPaint* a, const GPaint* b);

// Reads a nullable paint reference; true and `out` set when the source is
// still good (null for the nil reference).
template <class Source>
bool readPaint(Source& source, GPaint*& out);
