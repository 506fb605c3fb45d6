#pragma once
#include "tools/kvprint/PageCommands.h"

namespace kvprint {

class TextSetter;

// An image page of the sample: pictures made here as 1-bit, 8-bit gray and
// 24-bit colour bitmaps, drawn at their own size and scaled up, one cut by a
// clip rectangle, and two shapes filled with 8 x 8 pattern brushes; a
// caption under each.
class SampleImagePage final : public PageCommands {
public:
    explicit SampleImagePage(TextSetter& setter);
};

}  // namespace kvprint
