#pragma once
#include "engine/commands/CommandExtraction.h"
#include "engine/commands/GGraphic.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// Opens a scan-line band: the GScanLineGraphic commands that follow, up to the
// matching GEndScanLine, give the band's rows. A device may keep band state
// until that end marker; the command itself carries none.
class GStartScanLine : public GVersionWordPart<GStartScanLine, GGraphic, ClassID::GStartScanLine> {
public:
    GStartScanLine() = default;
    // `state` is a graphics bundle or null.
    GStartScanLine(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    GStartScanLine(const GStartScanLine& other) = default;
    GStartScanLine& operator=(const GStartScanLine& other) = default;

    // visitStartScanLine.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GStartScanLine, GGraphic, ClassID::GStartScanLine>;

// Read back with `source >> pointer` (CommandExtraction.h).
