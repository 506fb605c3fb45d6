#pragma once
#include "engine/commands/GGraphicComposite.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// One text call of the rendering driver as a drawing command: the opaque
// background box when there is one, the text string, then the underlines and
// strike-outs, in drawing order. Devices reach the children like those of
// any graphic composite.
class GTextGraphic : public GVersionWordPart<GTextGraphic, GGraphicComposite, ClassID::GTextGraphic> {
public:
    GTextGraphic() = default;
    // `state` is a graphics bundle or null.
    GTextGraphic(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    // Shares the children.
    GTextGraphic(const GTextGraphic& other) = default;
    GTextGraphic& operator=(const GTextGraphic& other) = default;

    // visitTextGraphic.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;

    static uint32_t version() { return 1; }
};

extern template class MPersistentClass<GTextGraphic, GGraphicComposite, ClassID::GTextGraphic>;
