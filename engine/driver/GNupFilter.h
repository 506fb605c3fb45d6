#pragma once
#include "engine/device/GMedia.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GPoint.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GTransformAttribute.h"

#include <cstdint>
#include <array>
#include <vector>

class GCommandComposite;
class GJobContext;

// A rectangle a page occupies on the sheet: origin and size in dots and a
// rotation in degrees (0-359). The angle is kept for comparison only.
class GPagePlacement {
public:
    GPagePlacement() = default;
    GPagePlacement(int32_t angle, const GPoint& origin, const GPoint& size, int32_t rotation);

    // The transform that puts `page` into this cell: turned by both
    // rotations, scaled uniformly to fit and centred. A page of no size gets
    // the identity.
    GTransformAttribute fitInto(const GPagePlacement& page) const;

    int32_t angle() const { return m_angle; }
    const GPoint& origin() const { return m_origin; }
    const GPoint& size() const { return m_size; }
    int32_t rotation() const { return m_rotation; }
    bool operator==(const GPagePlacement&) const = default;

private:
    int32_t m_angle = 0;
    GPoint m_origin;
    GPoint m_size;
    int32_t m_rotation = 0;
};

// Prints several logical pages on one sheet. Each page keeps flowing in
// order but gets a transform that places it into one cell of a grid; the
// page boundaries inside a sheet become null commands, so the devices behind
// see one page per sheet, and every cell may be framed. The grid is chosen
// once per configuration from the pages per sheet (group 329) and the
// sheet's shape: of four candidates (upright or turned, rows and columns
// exchanged or not) the one whose cell shape is closest to the sheet's.
//
// Settings that would divide by zero or leave no cell (pages per sheet below
// 1, an order outside 0-3, a sheet without a positive size, cells of no
// size) give one page per sheet, which turns the filter off.
class GNupFilter : public MPersistentClass<GNupFilter, GPeripheral, ClassID::GNupFilter> {
public:
    GNupFilter();
    GNupFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        GJobContext* jobContext);
    GNupFilter(const GNupFilter& other) = default;
    GNupFilter& operator=(const GNupFilter& other) = delete;

    // The peripheral reset, then resetLayout.
    void reset() override;
    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    // (0, 0) for mode word 3; otherwise the scale that page `page` (counted
    // from 1 by the job) gets in its cell, configuring first when needed;
    // (1, 1) with one page per sheet.
    GScaleFactors scaleFactors(
        MPersistentObject* documentState, GState* pageState, int32_t page, int32_t* mode) override;
    // 42 when configured for several pages per sheet, else 0.
    int32_t capabilities() const override;

    virtual void resetLayout();
    virtual void readNupSettings(const MPersistentObject* documentState);
    virtual void readSheetMedia(const MPersistentObject* documentState);
    virtual void configure(const MPersistentObject* documentState);

    void setMargins(int16_t left, int16_t right, int16_t top, int16_t bottom);
    void setHorizontalGap(int32_t gap) { m_horizontalGap = gap; }
    void setVerticalGap(int32_t gap) { m_verticalGap = gap; }

    int32_t configured() const { return m_configured; }
    int16_t pagesPerSheet() const { return m_pagesPerSheet; }
    int16_t order() const { return m_order; }
    float scale() const { return m_scale.x(); }
    int16_t rows() const { return m_rows; }
    int16_t columns() const { return m_columns; }
    int32_t layoutRotation() const { return m_layoutRotation; }
    // The sheet's width over its height, and the cell shape of each
    // candidate grid, all x 1000, as the last layout compared them.
    int64_t sheetAspect() const { return m_sheetAspect; }
    const std::array<int64_t, 4>& candidateRatios() const { return m_candidateRatios; }
    int16_t pageCounter() const { return m_pageCounter; }
    int32_t borders() const { return m_borders; }
    const std::vector<GPagePlacement>& cells() const { return m_cells; }
    const GMedia& sheetMedia() const { return m_sheetMedia; }
    const GTransformAttribute& cellTransform() const { return m_cellTransform; }

    static uint32_t version() { return 3; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void readMargins();
    // False when the sheet's geometry leaves no layout; the filter then
    // prints one page per sheet.
    bool computeLayout();
    void buildCells();
    void turn(GMedia& media, int32_t rotation) const;
    // The page's placement in cell `index` for a page on `media` at
    // `rotation`.
    GTransformAttribute placePage(int32_t index, const GMedia& media, int32_t rotation) const;
    MHandle<GCommand> startPage(const MHandle<GCommand>& pageStart);
    MHandle<GCommand> endPage(const MHandle<GCommand>& pageEnd);
    GCommand* makeBorder(const GPagePlacement& cell) const;
    // The frames of the first `cellsUsed` cells, in cell order.
    void insertFrames(GCommandComposite& list, int32_t cellsUsed) const;
    void placeCommand(GCommand& command) const;
    void oneUp();

    int32_t m_configured = 0;
    int16_t m_leftMargin = 120;
    int16_t m_rightMargin = 120;
    int16_t m_topMargin = 120;
    int16_t m_bottomMargin = 120;
    int32_t m_verticalGap = 30;
    int32_t m_horizontalGap = 30;
    int16_t m_pagesPerSheet = 2;
    int16_t m_order = 0;
    GScaleFactors m_scale {0.0f, 0.0f};
    int16_t m_pageCounter = 0;
    int16_t m_rows = 0;
    int16_t m_columns = 0;
    int32_t m_layoutRotation = 0;
    int64_t m_sheetAspect = 0;
    std::array<int64_t, 4> m_candidateRatios {};
    GTransformAttribute m_cellTransform;
    int32_t m_documentRotation = 0;
    int32_t m_pageRotation = 0;
    int32_t m_borders = 0;
    GMedia m_pageMedia;
    GMedia m_sheetMedia;
    GMedia m_documentMedia;
    std::vector<GPagePlacement> m_cells;
    GJobContext* m_jobContext = nullptr;  // borrowed
};

extern template class MPersistentClass<GNupFilter, GPeripheral, ClassID::GNupFilter>;
