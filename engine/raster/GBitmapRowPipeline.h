#pragma once
#include "engine/raster/GBitmapRowRequest.h"
#include "engine/raster/GScanLineStage.h"

#include <cstdint>
#include <vector>

// A chain of scan-line stages over one bitmap, itself a stage: it reads the
// bitmap, scales, clips and dithers as the request asks, and ends in the
// caller's final stage. It owns every stage of the chain, also when its
// constructor throws. A stage that cannot work with its source (its prepare
// answers 0) is deleted and left out.
class GBitmapRowPipeline : public GScanLineStage {
public:
    explicit GBitmapRowPipeline(GBitmapRowRequest request);
    // Links the non-null stages in order, the first with no source; the
    // pipeline takes all six.
    GBitmapRowPipeline(GScanLineStage* first, GScanLineStage* middle1, GScanLineStage* middle2, GScanLineStage* middle3,
        GScanLineStage* middle4, GScanLineStage* last);
    // Deletes the chain from the last stage to the first.
    ~GBitmapRowPipeline() override;

    int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) override;
    void skipRows(int16_t count) override;

    // The next row, pulled into `row`, which is first grown to the bytes per
    // row the chain now gives (that may grow) plus `slack`: its length, never
    // past the buffer, and how many times it repeats and how many rows it
    // covers (each at least 1). A length of 0 ends the bitmap.
    struct PulledRow {
        uint32_t length = 0;
        uint32_t repeat = 1;
        uint32_t covered = 1;
    };
    PulledRow pullRow(std::vector<uint8_t>& row, size_t slack = 0);

private:
    // Links `stage` after the current end and prepares it; deletes it when
    // its prepare fails or throws.
    void append(GScanLineStage* stage);
    // Deletes the chain from the last stage to the first.
    void deleteChain();
};
