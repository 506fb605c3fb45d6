#pragma once
#include "engine/commands/CommandExtraction.h"
#include "engine/commands/GGraphic.h"
#include "engine/commands/GVersionWordPart.h"
#include "engine/foundation/ClassIDs.h"

#include <cstdint>

// Closes the scan-line band that the last GStartScanLine opened.
class GEndScanLine : public GVersionWordPart<GEndScanLine, GGraphic, ClassID::GEndScanLine> {
public:
    GEndScanLine() = default;
    // `state` is a graphics bundle or null.
    GEndScanLine(MPersistentObject* state, const int32_t& key) : GVersionWordPart(state, key) { }
    GEndScanLine(const GEndScanLine& other) = default;
    GEndScanLine& operator=(const GEndScanLine& other) = default;

    // visitEndScanLine.
    [[nodiscard]] uint16_t accept(GVisitor* visitor) override;
};

extern template class MPersistentClass<GEndScanLine, GGraphic, ClassID::GEndScanLine>;

// Read back with `source >> pointer` (CommandExtraction.h).
