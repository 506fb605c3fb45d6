/*
 * Places several document pages in a grid of cells on one sheet. The first document start, or an
 * earlier question about scale factors, runs configure, which reads the settings, picks the grid
 * and its rotation, and fills m_cells in page order. Each page start then yields the transform of
 * its cell, which is combined into the state of the commands that follow, and page ends are
 * withheld until the sheet is full. m_pageCounter holds the number of cells filled on the current
 * sheet. An empty m_cells means one page per sheet, and page brackets then pass as ordinary
 * commands. The layout is kept until reset.
 */
#include "engine/driver/GNupFilter.h"

#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GCellStart.h"
#include "engine/commands/GCommand.h"
#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GNullCommand.h"
#include "engine/commands/GPageEnd.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/driver/GJobContext.h"
#include "engine/driver/PageFilterSupport.h"
#include "engine/foundation/MClassRegistration.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GColorPaint.h"
#include "engine/graphics/GFillMode.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GNoBrush.h"
#include "engine/graphics/GNoPen.h"
#include "engine/graphics/GPen.h"
#include "engine/graphics/GRGBColor.h"
#include "engine/graphics/GRasterOperation.h"
#include "engine/graphics/GState.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWPersistence.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace {

KV_REGISTER_CLASS(GNupFilter);

// The copy raster operation (source copy) the cell frames are drawn with.
constexpr uint16_t kFrameRasterOperation = 240;
constexpr int16_t kFrameWidth = 2;
// Space kept around a page inside its cell, on each side, in dots.
constexpr int16_t kCellInset = 2;

GPoint exchangedAxes(const GPoint& pair) { return GPoint(pair.y(), pair.x()); }

// The sheet clip: the whole paper, in printable-area coordinates.
GRect sheetClipRect(const GMedia& media)
{
    // The paper's corner lies above and to the left of the printable origin, hence the negative
    // start. A 5000 by 7000 sheet with its origin at (100, 50) gives the corners (-100, -50) and
    // (4900, 6950).
    const GPoint origin = media.printableOrigin();
    const GPoint paper = media.paperSize();
    return GRect(static_cast<int16_t>(-origin.x()), static_cast<int16_t>(-origin.y()),
        static_cast<int16_t>(paper.x() - origin.x()), static_cast<int16_t>(paper.y() - origin.y()));
}

}  // namespace

GPagePlacement::GPagePlacement(int32_t angle, const GPoint& origin, const GPoint& size, int32_t rotation)
    : m_angle(angle), m_origin(origin), m_size(size), m_rotation(NormalizeAngle(rotation))
{ }

// Scales a page evenly to fit this cell, centres it, and returns the rotation, offset and scale as
// one transform. A 1000 by 2000 page with origin 0 in a 500 by 500 cell gets the scale min(0.5,
// 0.25) = 0.25 and is moved 125 to the right to sit in the middle.
GTransformAttribute GPagePlacement::fitInto(const GPagePlacement& page) const
{
    const int32_t rot = NormalizeAngle(m_rotation + page.m_rotation);
    const bool quarter = rot == 90 || rot == 270;
    // After a quarter turn the page's height lies along the cell's width, so the two sizes change
    // places before they are compared.
    const int32_t m = quarter ? page.m_size.y() : page.m_size.x();
    const int32_t l = quarter ? page.m_size.x() : page.m_size.y();
    // A page without a size cannot be scaled; leaving here also keeps the divisions below from
    // dividing by zero.
    if (m <= 0 || l <= 0) return PageFilter::identity();

    const int32_t width = m_size.x();
    const int32_t height = m_size.y();
    const float s =
        std::min(static_cast<float>(width) / static_cast<float>(m), static_cast<float>(height) / static_cast<float>(l));
    // Half of the space left over centres the page, and the page's own origin is added at the new
    // scale. The result is cut towards zero.
    const auto dx = static_cast<int32_t>(std::trunc((width - m * double {s}) * 0.5 + double {s} * page.m_origin.x()));
    const auto dy = static_cast<int32_t>(std::trunc((height - l * double {s}) * 0.5 + double {s} * page.m_origin.y()));

    // The cell corner where the turned page's origin lies, and the way in.
    int32_t x = m_origin.x();
    int32_t y = m_origin.y();
    // Rotation moves the page's origin to another corner of the cell, so the offsets are measured
    // from that corner. At 90 degrees it is the lower left one: for a 1000 by 2000 page in a 500
    // by 500 cell at (0, 0), dx is 0 and dy 125, which gives the point (0, 375).
    switch (rot) {
    case 90:
        y += height;
        x += dx;
        y -= dy;
        break;
    case 180:
        x += width - dx;
        y += height - dy;
        break;
    case 270:
        x += width - dx;
        y += dy;
        break;
    default:
        x += dx;
        y += dy;
        break;
    }
    return GTransformAttribute(
        static_cast<int16_t>(rot), GPoint(static_cast<int16_t>(x), static_cast<int16_t>(y)), GScaleFactors(s, s));
}

GNupFilter::GNupFilter() : m_cellTransform(PageFilter::identity()) { }

GNupFilter::GNupFilter(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
    GJobContext* jobContext)
    : MPersistentClass(name, defaultState, configuration, key, 0, 6, 2),
      m_cellTransform(PageFilter::identity()),
      m_jobContext(jobContext)
{ }

void GNupFilter::reset()
{
    GPeripheral::reset();
    resetLayout();
}

void GNupFilter::resetLayout()
{
    m_leftMargin = m_rightMargin = m_topMargin = m_bottomMargin = 120;
    m_verticalGap = m_horizontalGap = 30;
    m_pagesPerSheet = 1;
    m_order = 0;
    m_scale = GScaleFactors(0.0f, 0.0f);
    m_pageCounter = 0;
    m_rows = m_columns = 0;
    m_layoutRotation = m_documentRotation = m_pageRotation = 0;
    m_sheetAspect = 0;
    m_candidateRatios = {};
    m_borders = 0;
    m_cellTransform = PageFilter::identity();
    m_pageMedia = m_sheetMedia = m_documentMedia = GMedia();
    // Until the next document start supplies a context, turn works by exchanging the axes itself.
    m_jobContext = nullptr;
    m_cells.clear();
    // Lets the next document start or scale question run configure again.
    m_configured = 0;
}

void GNupFilter::setMargins(int16_t left, int16_t right, int16_t top, int16_t bottom)
{
    m_leftMargin = left;
    m_rightMargin = right;
    m_topMargin = top;
    m_bottomMargin = bottom;
}

// Answers 0 until configure has run, and afterwards whenever the document prints one page per
// sheet.
int32_t GNupFilter::capabilities() const { return m_configured != 0 && m_pagesPerSheet != 1 ? 42 : 0; }

GScaleFactors GNupFilter::scaleFactors(MPersistentObject* documentState, GState* pageState, int32_t page, int32_t* mode)
{
    if (mode != nullptr && *mode == 3) return GScaleFactors(0.0f, 0.0f);
    // The question may come before the document start. The layout worked out here is then kept,
    // and the document start does not compute it a second time.
    if (m_configured == 0) configure(documentState);
    if (m_pagesPerSheet == 1 || m_cells.empty()) return GScaleFactors(1.0f, 1.0f);
    // A page without its own orientation or media takes the document's, by the same rule as in
    // startPage, so the scale told here agrees with the one used for printing.
    const int32_t rotation = PageFilter::number(pageState, eAttr_Orientation).value_or(m_documentRotation);
    const GMedia* given = PageFilter::media(pageState, eAttr_PageMedia);
    GMedia media = given != nullptr ? *given : m_documentMedia;
    turn(media, NormalizeAngle(rotation));
    // With 4 pages per sheet, page 5 falls into cell 1. A negative page number counts as the first
    // cell.
    const int32_t index = page >= 0 ? page % m_pagesPerSheet : 0;
    return placePage(index, media, NormalizeAngle(rotation)).scale();
}

void GNupFilter::readNupSettings(const MPersistentObject* documentState)
{
    const MPersistentObject* group = documentState != nullptr ? documentState->findByKey(eAttr_NupSettings) : nullptr;
    const bool postScriptLayout = m_jobContext != nullptr && m_jobContext->postScriptOption() != 0;
    // Without a settings group, or with a nonzero PostScript option in the job, this filter lays
    // out nothing.
    if (group == nullptr || postScriptLayout) {
        oneUp();
        return;
    }
    m_pagesPerSheet = PageFilter::number(group, eAttr_PagesPerSheet).value_or(1);
    m_order = PageFilter::number(group, eAttr_NupOption268).value_or(0);
    m_borders = PageFilter::number(group, eAttr_NupOption267).value_or(0);
    // Settings come from applications' DEVMODEs: anything that leaves no
    // cell for a page prints one page per sheet.
    if (m_pagesPerSheet < 1 || m_order < 0 || m_order > 3) oneUp();
}

void GNupFilter::readSheetMedia(const MPersistentObject* documentState)
{
    const GMedia* media = PageFilter::media(documentState, eAttr_PageMedia);
    if (media == nullptr) return;
    // Two copies are kept on purpose: configure may turn m_sheetMedia to suit the layout, while
    // m_documentMedia stays as the document gave it and serves pages without media of their own.
    m_documentMedia = *media;
    m_sheetMedia = *media;
    m_documentRotation = NormalizeAngle(PageFilter::number(documentState, eAttr_Orientation).value_or(0));
    readMargins();
}

// Takes the unprintable edges of the sheet as margins in place of the defaults. They belong to one
// orientation of the sheet, so they are read again whenever it is turned.
void GNupFilter::readMargins()
{
    const GPoint origin = m_sheetMedia.printableOrigin();
    const GPoint bottomRight = m_sheetMedia.bottomRightMargins();
    setMargins(origin.x(), bottomRight.x(), origin.y(), bottomRight.y());
}

void GNupFilter::configure(const MPersistentObject* documentState)
{
    // Set before anything can fail, so that a document whose layout does not work out is not tried
    // again until reset.
    m_configured = 1;
    readNupSettings(documentState);
    if (m_pagesPerSheet == 1) {
        disable();
        return;
    }
    enable();
    readSheetMedia(documentState);
    if (!computeLayout()) {
        oneUp();
        disable();
        return;
    }
    // The sheet is turned and its margins are read anew before buildCells, which measures the
    // cells on the turned sheet.
    if (m_sheetMedia.rotation() != m_layoutRotation) {
        turn(m_sheetMedia, m_layoutRotation);
        readMargins();
    }
    buildCells();
    if (m_cells.empty()) {
        oneUp();
        disable();
    }
}

// Clearing the cells is what makes processCommand treat page starts and page ends as ordinary
// commands.
void GNupFilter::oneUp()
{
    m_pagesPerSheet = 1;
    m_order = 0;
    m_borders = 0;
    m_cells.clear();
}

// Chooses the grid, the sheet's rotation and a common scale; false means that no layout is
// possible and configure falls back to one page per sheet.
bool GNupFilter::computeLayout()
{
    const int64_t n = m_pagesPerSheet;
    // The grid is kept close to a square: a is the whole part of the square root of n, and c is n
    // / a rounded up. 6 pages give 2 by 3, 8 give 2 by 4, and 5 give 2 by 3 with one cell left
    // empty.
    int64_t a = 1;
    while ((a + 1) * (a + 1) <= n)
        ++a;
    const int64_t c = n / a + (n % a != 0 ? 1 : 0);
    int64_t rows = a;
    int64_t columns = c;

    const int64_t W = m_sheetMedia.paperSize().x();
    const int64_t H = m_sheetMedia.paperSize().y();
    if (W <= 0 || H <= 0) return false;
    int64_t availW = W - m_rightMargin - m_leftMargin;
    int64_t availH = H - m_bottomMargin - m_topMargin;
    const int64_t aspect = W * 1000 / H;
    const int64_t hGap = m_horizontalGap;
    const int64_t vGap = m_verticalGap;

    // Cell shape (x 1000) of each candidate grid.
    const std::array<std::pair<int64_t, int64_t>, 4> ratios = {{
        {c * (availW + (1 - a) * hGap) * 1000, a * (availH + (1 - c) * vGap)},
        {c * (availW + (1 - c) * hGap) * 1000, a * (availH + (1 - a) * vGap)},
        {c * (availH + (1 - a) * hGap) * 1000, a * (availW + (1 - c) * vGap)},
        {a * (availH + (1 - c) * hGap) * 1000, c * (availW + (1 - a) * vGap)},
    }};
    std::array<int64_t, 4> r {};
    for (size_t i = 0; i < ratios.size(); ++i) {
        if (ratios[i].second == 0) return false;
        r[i] = ratios[i].first / ratios[i].second;
    }
    m_sheetAspect = aspect;
    m_candidateRatios = r;
    // The candidate nearest to the sheet's own shape wins, and the earlier one in a tie. Two pages
    // on a 5000 by 7000 sheet with zero margins and gaps of 30 give 1434, 1420, 2816 and 697
    // against 714, so the last is taken: one row, two columns, rotation 90.
    size_t k = 0;
    for (size_t i = 1; i < r.size(); ++i)
        if (std::llabs(r[i] - aspect) < std::llabs(r[k] - aspect)) k = i;

    // The first two candidates keep the document's orientation, the third uses 0 and the last 90.
    // The last two measure the paper with its sides exchanged, so the available width and height
    // are swapped with them.
    switch (k) {
    case 0:
        m_layoutRotation = m_documentRotation % 180;
        std::swap(rows, columns);
        break;
    case 1:
        m_layoutRotation = m_documentRotation % 180;
        break;
    case 2:
        m_layoutRotation = 0;
        std::swap(availW, availH);
        std::swap(rows, columns);
        break;
    default:
        m_layoutRotation = 90;
        std::swap(availW, availH);
        break;
    }
    m_rows = static_cast<int16_t>(rows);
    m_columns = static_cast<int16_t>(columns);
    // The gaps lie between cells, so there is one fewer than there are rows or columns: 3 rows
    // with a gap of 30 lose 60.
    availH = static_cast<int16_t>(availH + (1 - rows) * vGap);
    availW = static_cast<int16_t>(availW + (1 - columns) * hGap);
    // A candidate wider in shape than the sheet is limited by its height, any other by its width.
    // In the example with two pages 697 is below 714, so the scale is (7000 - 30) / 2 / 5000 =
    // 0.697.
    double scale = r[k] > aspect ? static_cast<double>(availH) / rows / H : static_cast<double>(availW) / columns / W;
    // Margins and gaps larger than the paper would otherwise give a negative scale.
    if (scale < 0) scale = 0;
    m_scale = GScaleFactors(static_cast<float>(scale), static_cast<float>(scale));
    // Applies to commands ahead of the first page start, such as the document start; startPage
    // then replaces the whole transform for each page.
    m_cellTransform.setScale(m_scale);
    return true;
}

void GNupFilter::buildCells()
{
    m_cells.clear();
    const int32_t W = m_sheetMedia.paperSize().x();
    const int32_t H = m_sheetMedia.paperSize().y();
    if (m_rows <= 0 || m_columns <= 0) return;
    // Margins and gaps come off first, then the inset on both sides of the cell. A sheet 7000 wide
    // with zero margins, two columns and a gap of 30 gives 6970 / 2 - 4 = 3481.
    const int32_t w =
        (W + m_horizontalGap * (1 - m_columns) - m_rightMargin - m_leftMargin) / m_columns - 2 * kCellInset;
    const int32_t h = (H + m_verticalGap * (1 - m_rows) - m_topMargin - m_bottomMargin) / m_rows - 2 * kCellInset;
    // With no room for a page the list stays empty, which configure takes as the sign to print one
    // page per sheet.
    if (w <= 0 || h <= 0) return;

    const auto cell = [&](int32_t row, int32_t column) {
        return GPagePlacement(0,
            GPoint(static_cast<int16_t>(column * (w + m_horizontalGap) + m_leftMargin + kCellInset),
                static_cast<int16_t>(row * (h + m_verticalGap) + m_topMargin + kCellInset)),
            GPoint(static_cast<int16_t>(w), static_cast<int16_t>(h)), 0);
    };
    // Orders 1 and 3 fill column by column, orders 2 and 3 run from right to left. On a 2 by 2
    // sheet order 3 gives, as row and column, (0, 1), (1, 1), (0, 0), (1, 0). The position in
    // m_cells is the page's number on its sheet, so nothing later has to look at the order.
    const bool byColumns = m_order == 1 || m_order == 3;
    const bool rightToLeft = m_order == 2 || m_order == 3;
    const int32_t outer = byColumns ? m_columns : m_rows;
    const int32_t inner = byColumns ? m_rows : m_columns;
    m_cells.reserve(static_cast<size_t>(outer) * static_cast<size_t>(inner));
    for (int32_t i = 0; i < outer; ++i) {
        for (int32_t j = 0; j < inner; ++j) {
            if (byColumns)
                m_cells.push_back(cell(j, rightToLeft ? m_columns - 1 - i : i));
            else
                m_cells.push_back(cell(i, rightToLeft ? m_columns - 1 - j : j));
        }
    }
}

void GNupFilter::turn(GMedia& media, int32_t rotation) const
{
    if (m_jobContext != nullptr) {
        m_jobContext->selectMedia(media, rotation);
        return;
    }
    // Without a job context no pool can give a turned form: exchange the axes.
    if (NormalizeAngle(media.rotation()) == rotation) return;
    // The resolutions change places together with the axes.
    media = GMedia(media.name().data(), exchangedAxes(media.paperSize()), exchangedAxes(media.printableSize()),
        exchangedAxes(media.printableOrigin()), rotation, media.mediaCode(), media.yResolution(), media.xResolution(),
        media.key(), media.tag(), media.secondName().data(), media.thirdName().data());
}

GTransformAttribute GNupFilter::placePage(int32_t index, const GMedia& media, int32_t rotation) const
{
    // Indexes beyond the grid leave the page where it is, at full size.
    if (index < 0 || static_cast<size_t>(index) >= m_cells.size()) return PageFilter::identity();
    // What counts is the turn relative to the document, since a page oriented like the document
    // stands upright in its cell. In a document at 90, a page at 0 gives 0 - 90 + 360 = 270.
    const int32_t delta = NormalizeAngle(rotation - m_documentRotation + 360);
    return m_cells[static_cast<size_t>(index)].fitInto(
        GPagePlacement(0, media.printableOrigin(), media.paperSize(), delta));
}

MHandle<GCommand> GNupFilter::processCommand(const MHandle<GCommand>& command)
{
    switch (command->isA()) {
    case ClassID::GDocumentStart: {
        // Stored before configure runs, because reading the settings and turning the media both
        // consult it.
        m_jobContext = static_cast<GDocumentStart&>(*command).jobContext();
        MPersistentObject* state = command->state();
        if (m_configured == 0) configure(state);
        // A new document begins at the first cell even when the layout is carried over from an
        // earlier one.
        m_pageCounter = 0;
        // A binding value of 1 becomes 2, and any other nonzero value becomes 1; one-sided
        // documents are left alone.
        if (isEnabled() && m_layoutRotation != m_documentRotation && state != nullptr) {
            // The layout turns the sheet: the binding edge turns with it.
            if (const std::optional<int16_t> duplex = PageFilter::number(state, eAttr_Duplex); duplex && *duplex != 0)
                state->insert(new GValueAttribute(static_cast<int16_t>(*duplex == 1 ? 2 : 1), eAttr_Duplex));
        }
        placeCommand(*command);
        return command;
    }
    case ClassID::GPageStart:
        if (m_cells.empty()) break;
        return startPage(command);
    case ClassID::GPageEnd:
        if (m_cells.empty()) break;
        return endPage(command);
    case ClassID::GDocumentEnd:
    case ClassID::GManualDuplexFirstHalf:
        // endPage has withheld the page end of an unfilled sheet, so it is supplied here. With 5
        // pages at 4 per sheet the counter is 1 at the document end: one frame, a page end and
        // then the document end go out. The manual-duplex marker closes the sheet in the same way,
        // so no sheet runs on past it.
        if (m_pageCounter != 0) {
            // A partly filled sheet still needs its frames and its end.
            command->ownData();
            auto* list = new GCommandComposite(0);
            insertFrames(*list, m_pageCounter);
            m_pageCounter = 0;
            list->insert(new GPageEnd(0));
            list->insert(command.get());
            return MHandle<GCommand>(list);
        }
        break;
    default:
        break;
    }
    placeCommand(*command);
    return command;
}

// Turns a page start into a list: the opening of the sheet or of a further cell, then a null
// command that carries the cell's transform. The page is counted at its end, so the counter still
// names the cell being filled.
MHandle<GCommand> GNupFilter::startPage(const MHandle<GCommand>& pageStart)
{
    if (pageStart->state() == nullptr) pageStart->setState(new GState(eAttr_PageState));
    MPersistentObject* state = pageStart->state();

    // The page's orientation and media are taken out of the state because they describe the page,
    // not the sheet. They are used below to place the page in its cell.
    const std::unique_ptr<MPersistentObject> orientation(state->removeByKey(eAttr_Orientation));
    const std::optional<int16_t> rotation = ChosenAttributeNumber(orientation.get());
    m_pageRotation = rotation ? NormalizeAngle(*rotation) : m_documentRotation;
    const std::unique_ptr<MPersistentObject> media(state->removeByKey(eAttr_PageMedia));
    const auto* given = dynamic_cast<const GMedia*>(media.get());
    m_pageMedia = given != nullptr ? *given : m_documentMedia;
    turn(m_pageMedia, m_pageRotation);

    const int32_t index = m_pageCounter % m_pagesPerSheet;
    m_cellTransform = placePage(index, m_pageMedia, m_pageRotation);

    MHandle<GCommand> opening = pageStart;
    // Only the first page on a sheet really starts one, and it announces the layout's rotation and
    // the document's media instead of the page's own values.
    if (index == 0) {
        state->insert(new GValueAttribute(static_cast<int16_t>(m_layoutRotation), eAttr_Orientation));
        auto* sheet = new GMedia(m_documentMedia);
        sheet->setKey(eAttr_PageMedia);
        state->insert(sheet);
        pageStart->ownData();
    } else {
        // The sheet goes on, but the page draws from a page's starting state.
        opening = MHandle<GCommand>(new GCellStart(0));
        opening->assignState(pageStart->stateHandle());
    }
    // Each call takes out one transform attribute and the pointer deletes it, until none is left.
    // The page's placement then comes from the cell transform alone.
    while (const std::unique_ptr<MPersistentObject> transform {state->removeByClassID(ClassID::GTransformAttribute)}) {
    }

    auto* bundle = new GGraphicBundle;
    bundle->insert(new GTransformAttribute(m_cellTransform));
    auto* list = new GCommandComposite(0);
    list->insert(opening.get());
    list->insert(new GNullCommand(bundle, 0));
    return MHandle<GCommand>(list);
}

// The frames of a sheet's cells are drawn when the sheet ends, after every
// cell: a frame's own graphic state (its fill mode, pen, brush, clip) then
// never reaches the cells after it, so each cell prints from its page's own
// state.
void GNupFilter::insertFrames(GCommandComposite& list, int32_t cellsUsed) const
{
    // Only cells that received a page are framed: with 5 pages in a 2 by 3 grid the sixth cell
    // gets nothing, and a partly filled sheet gets frames for its filled cells.
    for (size_t index = 0; index < m_cells.size() && index < static_cast<size_t>(cellsUsed); ++index)
        list.insert(makeBorder(m_cells[index]));
}

// Counts the page, and lets the real page end through only when the sheet is full, after the
// frames. Before that a null command carries the page end's state on, so the sheet is not ended
// early.
MHandle<GCommand> GNupFilter::endPage(const MHandle<GCommand>& pageEnd)
{
    auto* list = new GCommandComposite(0);
    ++m_pageCounter;
    if (m_pageCounter >= m_pagesPerSheet) {
        insertFrames(*list, m_pageCounter);
        m_pageCounter = 0;
        list->insert(pageEnd.get());
    } else {
        auto* carrier = new GNullCommand(0);
        carrier->assignState(pageEnd->stateHandle());
        list->insert(carrier);
    }
    return MHandle<GCommand>(list);
}

GCommand* GNupFilter::makeBorder(const GPagePlacement& cell) const
{
    const GPoint origin = m_sheetMedia.printableOrigin();
    auto* bundle = new GGraphicBundle;
    // The transform is the sheet's own at full size, not that of the last cell, so a frame is not
    // shrunk or moved with the page drawn before it.
    bundle->insert(new GTransformAttribute(0, origin, GScaleFactors(1.0f, 1.0f)));
    bundle->setClip(new GClipToSingleRectangle(sheetClipRect(m_sheetMedia), 0, 0, eAttr_Clip));
    bundle->setFillMode(new GFillMode(0, 0));
    bundle->setRasterOperation(new GRasterOperation(kFrameRasterOperation, 0, 0));
    bundle->setBrush(new GNoBrush(0));
    // Without borders the cell still gets a command with the same bundle, but with no pen and
    // nothing to draw.
    if (m_borders == 0) {
        bundle->setPen(new GNoPen(0));
        return new GNullCommand(bundle, 0);
    }
    bundle->setPen(new GPen(kFrameWidth, new GColorPaint(new GRGBColor(0, 0, 0, 255)), 0));
    // The box is relative to the printable origin, which the bundle's transform adds back. It runs
    // one dot outside the cell: a cell at x 102 and 500 wide, with the origin at 100, gives a box
    // from 1 to 503.
    const int32_t x = cell.origin().x() - origin.x();
    const int32_t y = cell.origin().y() - origin.y();
    const GRect box(static_cast<int16_t>(x - 1), static_cast<int16_t>(y - 1),
        static_cast<int16_t>(x + cell.size().x() + 1), static_cast<int16_t>(y + cell.size().y() + 1));
    return new GRectangleGraphic(box, bundle, 0);
}

// Moves a command into the current cell by combining the cell's transform into its state; a
// command without a state is left untouched.
void GNupFilter::placeCommand(GCommand& command) const
{
    MPersistentObject* state = command.state();
    if (state == nullptr) return;
    PageFilter::combineTransform(command, m_cellTransform, PageFilter::Side::eInside);
    // A clip to the page would refer to the whole sheet, so it is replaced by a rectangle the size
    // of the current page's paper, which follows the page into its cell.
    if (state->findByClassID(ClassID::GClipToPage) != nullptr) {
        const std::unique_ptr<MPersistentObject> old(state->removeByClassID(ClassID::GClipToPage));
        state->insert(new GClipToSingleRectangle(sheetClipRect(m_pageMedia), 0, 0, eAttr_Clip));
    }
}

template <class Sink>
void GNupFilter::saveFields(Sink& sink) const
{
    // restoreFields reads the values back in this order and with these widths, so the two must
    // change together, along with the version. The grid, the cells and the scale are not stored.
    sink << version() << m_leftMargin << m_rightMargin << m_topMargin << m_bottomMargin << m_verticalGap
         << m_horizontalGap << m_pagesPerSheet << m_order << static_cast<int16_t>(m_documentRotation)
         << static_cast<int16_t>(m_pageRotation) << m_borders << static_cast<const RWCollectable&>(m_pageMedia)
         << static_cast<const RWCollectable&>(m_sheetMedia);
}

template <class Source>
void GNupFilter::restoreFields(Source& source)
{
    if (!readVersion(source)) return;
    int16_t left = 0, right = 0, top = 0, bottom = 0, pages = 0, order = 0, documentRotation = 0, pageRotation = 0;
    int32_t verticalGap = 0, horizontalGap = 0, borders = 0;
    source >> left >> right >> top >> bottom >> verticalGap >> horizontalGap >> pages >> order >> documentRotation >>
        pageRotation >> borders;
    // Everything is read into locals first, so a stream that breaks off, even within the media,
    // leaves the filter as it was.
    if (!source.good()) return;
    GMedia pageMedia;
    GMedia sheetMedia;
    if (!recursiveRestoreInto(pageMedia, source) || !recursiveRestoreInto(sheetMedia, source)) return;
    setMargins(left, right, top, bottom);
    m_verticalGap = verticalGap;
    m_horizontalGap = horizontalGap;
    // The count serves as a divisor when a cell is chosen, so it must not fall below 1.
    m_pagesPerSheet = pages >= 1 ? pages : 1;
    m_order = order;
    m_documentRotation = documentRotation;
    m_pageRotation = pageRotation;
    m_borders = borders;
    m_pageMedia = pageMedia;
    m_sheetMedia = sheetMedia;
    // Values that belong to a layout or a sheet in progress are not in the stream and go back to
    // their starting values.
    m_pageCounter = 0;
    m_scale = GScaleFactors(0.0f, 0.0f);
    m_rows = m_columns = 0;
    m_layoutRotation = 0;
    m_cellTransform = PageFilter::identity();
}

// Instantiated here because the bodies of saveFields and restoreFields are visible only in this
// source file.
template class MPersistentClass<GNupFilter, GPeripheral, ClassID::GNupFilter>;
