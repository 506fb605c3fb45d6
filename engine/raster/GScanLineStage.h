#pragma once
#include "engine/foundation/GRect.h"

#include <cstdint>

class GPaletteTable;

// One stage of a chain that hands bitmap rows on one at a time: a stage pulls
// its rows from its source stage, transforms them and writes them into its
// caller's buffer. The source is borrowed; whoever builds the chain owns the
// stages. A stage must be given its source before prepare.
class GScanLineStage {
public:
    GScanLineStage() = default;
    GScanLineStage(const GScanLineStage&) = delete;
    GScanLineStage& operator=(const GScanLineStage&) = delete;
    virtual ~GScanLineStage() = default;

    // Writes the next row into `buffer` (at least bytesPerRow bytes) and sets
    // its length (0: no more rows), its row number, the number of times the
    // caller must use it (`repeatCount`) and the number of output rows the
    // written data stands for (`rowsCovered`); both are 1 normally. Answers
    // the first stage's status, 0 from every stage the engine makes.
    virtual int32_t getRow(
        uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount, uint8_t& rowsCovered) = 0;
    // As getRow, but a stage that holds the row, as getRow would write it,
    // in memory of its own may answer where it is rather than write it into
    // `buffer`; the bytes stay there, unchanged, while the stage lives.
    // Answers where the row is, `buffer` or the stage's own, and sets
    // `status` to what getRow would answer.
    virtual const uint8_t* lendRow(uint8_t* buffer, int16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
        uint8_t& rowsCovered, int32_t& status);
    // Where the row the next lendRow call would lend lies, when the stage
    // knows it ahead, as a bitmap's first stage does; else null. A stage
    // that reads its rows may ask the cache for it while it works on the
    // row before, but reads nothing there. Kept by the stage as it lends
    // (m_nextLent), so that asking costs no call a row.
    const uint8_t* nextLentRow() const { return m_nextLent; }
    virtual void skipRows(int16_t count);
    // Answers 1 when the stage can work with its source, else 0 and the
    // stage must be dropped from the chain.
    virtual int32_t prepare();
    // The largest row this stage writes.
    virtual uint32_t bytesPerRow();
    virtual void bounds(GRect& out);
    virtual uint8_t bitsPerPixel();
    // The palette of the rows written, borrowed; null when there is none.
    virtual GPaletteTable* palette();

    void setSource(GScanLineStage* source) { m_source = source; }
    GScanLineStage* source() const { return m_source; }

protected:
    GScanLineStage* m_source = nullptr;
    // What nextLentRow answers: a stage that lends its rows sets it as
    // they move on.
    const uint8_t* m_nextLent = nullptr;
    int32_t m_prepared = 0;
    uint32_t m_bytesPerRow = 0;
};
