/*
 * Paints the page preview on an owner-drawn item and turns clicks on it into model changes.
 * display() copies the settings into m_cache; paint() refreshes that copy, chooses an isotropic
 * scale and has a Painter lay out the sheet and draw its page images. With mirroring, this happens
 * in a memory bitmap that is flipped and copied over. Binding marks, fold line, staple, strip and
 * label are then drawn directly on the item, so they aren't flipped. paint() also leaves the hit
 * rectangles that the cursor and click handling test.
 */
#include "uiplugin/preview/GPreviewDrawing.h"

#include "platform/resources/Resources.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/preview/GPreviewModel.h"
#include "uiplugin/sheet/GUIResources.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr UINT kBindingRight = 11260;     // binding at the right, side
constexpr UINT kBindingRightTop = 11261;  // binding at the right, top
constexpr UINT kBindingLeft = 11262;      // right-to-left, side
constexpr UINT kBindingLeftTop = 11263;   // right-to-left, top
constexpr UINT kBindingLeftMask = 11264;
// Items of this many pixels or fewer show only their background.
constexpr int kSmallestItem = 15;
constexpr double kPi = 3.141592653589793;

int width(const RECT& r) { return r.right - r.left; }
int height(const RECT& r) { return r.bottom - r.top; }
bool isPortrait(int orientation) { return orientation == 0 || orientation == 180; }

// A GDI object selected for the lifetime of the holder, deleted after.
class Selected {
public:
    // Pass owned as false for stock objects, which are not the holder's to delete. With a null
    // object nothing is selected and the DC keeps what it had.
    Selected(HDC dc, HGDIOBJ object, bool owned = true) : m_dc(dc), m_object(object), m_owned(owned)
    {
        m_old = object ? SelectObject(dc, object) : nullptr;
    }
    ~Selected()
    {
        // Deselecting comes first, since GDI won't delete a pen or brush that is still selected.
        if (m_old) SelectObject(m_dc, m_old);
        if (m_owned && m_object) DeleteObject(m_object);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    HDC m_dc;
    HGDIOBJ m_object;
    HGDIOBJ m_old = nullptr;
    bool m_owned;
};

// One paint of the preview into a device context in isotropic logical
// units: the sheet, its page images and what is drawn on them.
class Painter {
public:
    Painter(HDC dc, const GPreviewDrawing::Cache& cache, GPreviewModel& model)
        : m_dc(dc), m_cache(cache), m_model(model)
    { }

    // Logical length of n device pixels.
    int px(int n) const
    {
        POINT points[2] = {{0, 0}, {n, 0}};
        DPtoLP(m_dc, points, 2);
        return points[1].x - points[0].x;
    }
    // A length through device units and back.
    int snap(int length) const
    {
        // Rounds a length to whole pixels so that repeated images and line gaps come out equal on
        // screen. At 50 logical units per pixel, 1210 comes back as 1200.
        POINT points[2] = {{0, 0}, {length, 0}};
        LPtoDP(m_dc, points, 2);
        DPtoLP(m_dc, points, 2);
        return points[1].x - points[0].x;
    }
    RECT toDevice(const RECT& r) const
    {
        POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
        LPtoDP(m_dc, corners, 2);
        return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
    }

    // Gives the colour a page element has after negative and then toner saving. Saving lightens: 0
    // gives (-255 / 2 - 1) = -128, wrapped to 128, while 255 gives -1, wrapped back to 255. The
    // order matters: with both on, black first turns to 255 and stays white, and white ends at
    // 128.
    COLORREF T(int r, int g, int b) const
    {
        auto component = [&](int c) {
            if (m_cache.negative) c = 255 - c;
            if (m_cache.tonerSave) c = (((c - 255) / 2 - 1) % 256 + 256) % 256;
            return static_cast<BYTE>(c);
        };
        return RGB(component(r), component(g), component(b));
    }

    // Centres the paper (m_P) and the visible sheet (m_S) in an X by X square. The caller must
    // have ruled out a zero w or h, as both are divisors below. A portrait paper of 2100 by 2970
    // in a square of 3500 gets margins of 700 and 265, so m_P is (700, 265)-(2800, 3235).
    void layout(int32_t w, int32_t h, int32_t X)
    {
        m_X = X;
        m_pages = m_cache.bookletSheet != 0 ? 2 : m_cache.pagesPerSheet;
        const int32_t pmin = std::min(w, h), pmax = std::max(w, h);
        int32_t smin = pmin, smax = pmax;
        if (m_cache.fitToSize) {
            int32_t tw = 0, th = 0;
            m_model.fitTargetSize(tw, th);
            // Without a usable target the paper's own size is taken, which makes both ratios 100
            // and the fit an identity.
            if (tw <= 0 || th <= 0) {
                tw = w;
                th = h;
            }
            // Target size in percent of the paper's. Ratios of 50 and 70 give a proportional scale
            // of 50, so the whole image fits; a fit that isn't proportional keeps 100.
            const int32_t v = tw * 100 / w, u = th * 100 / h;
            m_fitIdentity = v == 100 && u == 100;
            m_scale = m_cache.fitProportional ? std::min(v, u) : 100;
            smin = std::min(tw, th);
            smax = std::max(tw, th);
        }
        const bool portrait = isPortrait(m_cache.orientation);
        const int32_t A = (X - (portrait ? pmin : pmax)) / 2, B = (X - (portrait ? pmax : pmin)) / 2;
        const int32_t C = (X - (portrait ? smin : smax)) / 2, E2 = (X - (portrait ? smax : smin)) / 2;
        // Two or six pages to a sheet need the sheet turned by a quarter, so the margins change
        // places: the paper above becomes (265, 700)-(3235, 2800).
        if (m_pages == 2 || m_pages == 6) {
            m_P = {B, A, X - B, X - A};
            m_S = {E2, C, X - E2, X - C};
        } else {
            m_P = {A, B, X - A, X - B};
            m_S = {C, E2, X - C, X - E2};
        }
    }

    bool booklet() const { return m_cache.bookletSheet != 0; }
    bool halfSheets() const { return m_cache.bookletSheet == 21 || m_cache.bookletSheet == 22; }
    bool fitShown() const { return m_cache.fitToSize && !m_fitIdentity; }

    void sheetAndPages()
    {
        // The margin between images is 1/28 of width plus height; the two halves of booklet sheets
        // 21 and 22 get none, so they meet at the middle.
        m_M = halfSheets() ? 0 : (width(m_P) + height(m_P)) / 28;
        {
            Selected pen(m_dc, GetStockObject(BLACK_PEN), false);
            Selected brush(m_dc, GetStockObject(WHITE_BRUSH), false);
            Rectangle(m_dc, m_S.left, m_S.top, m_S.right, m_S.bottom);
        }
        const bool portrait = isPortrait(m_cache.orientation);
        const int W = width(m_P), H = height(m_P);
        int rows = 1, columns = 1;
        // r is the height of a page image in percent of its width. For two or six pages the sheet
        // lies turned against its pages, hence W over H here; the square grids below use H over W.
        int r = H > 0 ? W * 100 / H : 100;
        switch (m_pages) {
        case 2:
            rows = portrait ? 1 : 2;
            columns = portrait ? 2 : 1;
            break;
        case 4:
            rows = columns = 2;
            r = W > 0 ? H * 100 / W : 100;
            break;
        case 6:
            rows = portrait ? 2 : 3;
            columns = portrait ? 3 : 2;
            break;
        case 9:
            rows = columns = 3;
            r = W > 0 ? H * 100 / W : 100;
            break;
        case 16:
            rows = columns = 4;
            r = W > 0 ? H * 100 / W : 100;
            break;
        default:
            break;
        }
        r = std::max(r, 1);
        // Sizes the images from the sheet's height first. Two portrait pages on a sheet 2970 by
        // 2100 have a margin of 181 and r = 141: ih = 2100 - 362 = 1738, iw = 173800 / 141 = 1232
        // and gx = (2970 - 2464) / 3 = 168.
        int ih = (H - (rows + 1) * m_M) / rows;
        int iw = ih * 100 / r;
        int gy = (H - ih * rows) / (rows + 1);
        int gx = (W - iw * columns) / (columns + 1);
        // A side gap under half the margin means the images are too wide for the row, so they are
        // sized again from the sheet's width.
        if (gx < m_M / 2) {
            iw = (W - (columns + 1) * m_M) / columns;
            ih = r * iw / 100;
            gy = (H - ih * rows) / (rows + 1);
            gx = (W - iw * columns) / (columns + 1);
        }
        if (m_pages == 1 || (rows == 1 && columns == 1)) {
            gx = gy = 0;
            ih = H;
            iw = W;
        }
        if (halfSheets()) {
            ih = portrait ? H : H / 2;
            iw = portrait ? W / 2 : W;
            gx = gy = 0;
        }
        // Only a single image is scaled, as the grid sizes above already depend on the page count.
        if (rows * columns == 1 && m_scale != 100) {
            ih = ih * m_scale / 100;
            iw = iw * m_scale / 100;
        }
        m_N = ih / 28 + iw / 28;
        // The line pitch is 1/24 of the longer side, but at least two pixels so that lines stay
        // apart. The lower bound of 1 also guarantees that the loop in textLines() moves on and
        // ends.
        m_D = std::max(snap(std::max(std::max(iw, ih) / 24, px(2))), 1);
        if (m_cache.fitToSize && m_fitIdentity) {
            ih = height(m_S);
            iw = width(m_S);
        }
        iw = snap(iw);
        ih = snap(ih);

        // A booklet takes its order from its direction alone, where 2 means right to left; the
        // page order setting doesn't count for it.
        const int order = booklet() ? (m_cache.bookletDirection == 2 ? 2 : 0) : m_cache.pageOrder;
        int k = 0;
        auto visit = [&](int i, int j) {
            // i and j count from 1, so image j has j gaps and j - 1 images before it. In the
            // example above the second image starts 2 * 168 + 1232 = 1568 right of the sheet's
            // left edge, before snapping.
            RECT I {m_P.left + j * gx + (j - 1) * iw, m_P.top + i * gy + (i - 1) * ih, 0, 0};
            I.right = I.left + iw;
            I.bottom = I.top + ih;
            // A scaled image is centred on the target sheet instead of being placed in the paper's
            // grid.
            if (m_cache.fitToSize && m_scale != 100) {
                I.left = m_S.left + (width(m_S) - iw) / 2;
                I.top = m_S.top + (height(m_S) - ih) / 2;
                I.right = I.left + iw;
                I.bottom = I.top + ih;
            }
            m_I = I;
            ++k;
            if (m_cache.envelope)
                envelopeImage(k);
            else
                textPageImage(k);
        };
        // Orders 1 and 3 run down the columns, 0 and 2 along the rows; 2 and 3 start at the right.
        // In a 2 by 2 grid, order 3 puts page 1 top right, 2 below it, 3 top left and 4 below
        // that.
        if (order == 1 || order == 3) {
            for (int c = 1; c <= columns; ++c)
                for (int i = 1; i <= rows; ++i)
                    visit(i, order == 1 ? c : columns + 1 - c);
        } else {
            for (int i = 1; i <= rows; ++i)
                for (int c = 1; c <= columns; ++c)
                    visit(i, order == 2 ? columns + 1 - c : c);
        }
    }

    void frame(const RECT& r, COLORREF colour, int style)
    {
        Selected brush(m_dc, GetStockObject(NULL_BRUSH), false);
        Selected pen(m_dc, CreatePen(style, 1, colour));
        Rectangle(m_dc, r.left, r.top, r.right, r.bottom);
    }

    void fitOutlines()
    {
        // The gaps of a dotted pen are filled with the DC's background colour, so grey is set here
        // for the dots to show against it and the old colour is put back after.
        const COLORREF oldBk = SetBkColor(m_dc, RGB(192, 192, 192));
        frame(m_I, RGB(128, 128, 128), PS_DOT);
        SetBkColor(m_dc, oldBk);
        Selected brush(m_dc, GetStockObject(NULL_BRUSH), false);
        Selected pen(m_dc, GetStockObject(BLACK_PEN), false);
        Rectangle(m_dc, m_S.left, m_S.top, m_S.right, m_S.bottom);
    }

    // Clip regions are in device units whatever the mapping mode, hence the converted rectangle.
    // SelectClipRgn works on a copy, so the region can be deleted at once.
    void clipTo(RECT device)
    {
        HRGN region = CreateRectRgn(device.left, device.top, device.right, device.bottom);
        SelectClipRgn(m_dc, region);
        DeleteObject(region);
    }

    void textPageImage(int k)
    {
        const bool border = m_cache.pageBorders && m_pages > 1 && !booklet();
        if (fitShown()) fitOutlines();
        if (border) frame(m_I, T(0, 0, 0), PS_SOLID);
        if (fitShown()) fitOutlines();
        RECT clip = m_P;
        // An image can reach past the sheet when it is enlarged, so the clip is the part common to
        // both.
        if (m_pages > 1 || m_cache.fitToSize) {
            clip.left = std::max(m_I.left, m_S.left);
            clip.top = std::max(m_I.top, m_S.top);
            clip.right = std::min(m_I.right, m_S.right);
            clip.bottom = std::min(m_I.bottom, m_S.bottom);
        }
        RECT device = toDevice(clip);
        // One pixel less on each side keeps the white fill below from covering the outlines and
        // border drawn before the clip was set.
        InflateRect(&device, -1, -1);
        clipTo(device);
        if (border) frame(m_I, T(0, 0, 0), PS_SOLID);
        {
            Selected brush(m_dc, CreateSolidBrush(T(255, 255, 255)));
            Selected pen(m_dc, GetStockObject(NULL_PEN), false);
            Rectangle(m_dc, m_I.left, m_I.top, m_I.right, m_I.bottom);
        }
        textLines(k);
        // Picture and chart appear once per sheet: on the first image, or for a booklet on the
        // second.
        if (k == (booklet() ? 2 : 1)) {
            picture();
            chart();
        }
        if (k == (booklet() ? 2 : 1) || !m_cache.watermarkFirstPageOnly) watermark();
        if (m_pages > 1 && !booklet()) pageNumber(k);
        // The clip must go before the next image, whose outlines are drawn before it sets its own.
        SelectClipRgn(m_dc, nullptr);
    }

    void line(int x1, int y1, int x2, int y2)
    {
        MoveToEx(m_dc, x1, y1, nullptr);
        LineTo(m_dc, x2, y2);
    }

    void textLines(int k)
    {
        Selected pen(m_dc, CreatePen(PS_SOLID, 1, T(128, 128, 128)));
        const int N = m_N, M = m_M, D = m_D;
        int xs = m_I.left + N, xe = m_I.right - N;
        int xm = xs / 2 + xe / 2;
        int y = m_I.top + N;
        int ylim = std::min(m_P.bottom - M, m_I.bottom - N);
        // In a reduced image N has shrunk with it, so the text is moved to start M from the left
        // and top edges instead.
        if (m_scale < 100) {
            xs += M - N;
            xe += M - N;
            xm += M - N;
            y += M - N;
            ylim += M - N;
        }
        // An enlarged image runs past the paper, so full lines end at the paper's right edge.
        if (m_scale > 100) {
            xe = m_P.right;
            if (xm > m_P.right || xm < xs) xm = m_P.right;
        }
        // The height of a paragraph's body, never under three line pitches, so a paragraph has at
        // least an indented line, two full ones and a short last one.
        const int L = std::max((m_I.bottom - N - y) / 4, 3 * D);
        bool firstLine = true;
        int remaining = 0, paragraphs = 0;
        // With D = 100 and L = 300, the indented line leaves 200, two full lines bring that to 0,
        // and the fourth line is the short one, after which the next paragraph starts.
        while (y < ylim) {
            if (remaining > 0) {
                line(xs, y, xe, y);
            } else if (firstLine) {
                line(xs + N, y, xe, y);
                firstLine = false;
                remaining = L;
                ++paragraphs;
            } else {
                line(xs, y, xm, y);
                firstLine = true;
                // The first image of a booklet is left partly empty: its text stops after the
                // second paragraph's short line.
                if (paragraphs == 2 && k == 1 && booklet()) break;
            }
            y += D;
            remaining -= D;
        }
    }

    void picture()
    {
        const int a = px(1);
        const int inset = m_scale < 100 ? m_M : m_N;
        const int x0 = m_I.left + inset, y0 = m_I.top + inset;
        const int g = std::min(width(m_I) - 2 * m_N, height(m_I) - 2 * m_N) / 4;
        const int l = snap(g / 5);
        {
            // Blanks the text lines behind the shape, with a pixel to spare around it.
            Selected brush(m_dc, CreateSolidBrush(T(255, 255, 255)));
            Selected pen(m_dc, GetStockObject(NULL_PEN), false);
            Rectangle(m_dc, x0 - a, y0 - a, x0 + a + 5 * l, y0 + 2 * a + 5 * l);
        }
        // The twelve points run round a block letter H, four steps of l wide and five high, with
        // the crossbar between the second and third step. l was snapped so that the strokes have
        // even widths.
        const POINT points[12] = {{x0, y0}, {x0, y0 + a + 5 * l}, {x0 + a + l, y0 + a + 5 * l},
            {x0 + a + l, y0 + a + 3 * l}, {x0 + 3 * l, y0 + a + 3 * l}, {x0 + 3 * l, y0 + a + 5 * l},
            {x0 + a + 4 * l, y0 + a + 5 * l}, {x0 + a + 4 * l, y0}, {x0 + 3 * l, y0}, {x0 + 3 * l, y0 + 2 * l},
            {x0 + a + l, y0 + 2 * l}, {x0 + a + l, y0}};
        Selected pen(m_dc, GetStockObject(NULL_PEN), false);
        Selected brush(m_dc, CreateSolidBrush(m_cache.greyscale ? T(64, 64, 64) : T(0, 0, 255)));
        Polygon(m_dc, points, 12);
    }

    void chart()
    {
        const int e = std::min(height(m_I) - 2 * m_N, width(m_I) - 2 * m_N) / 2;
        const int o = e / 10;
        RECT Q {m_I.left + m_N, m_I.bottom - m_N - e, m_I.left + m_N + e, m_I.bottom - m_N};
        if (m_scale < 100) OffsetRect(&Q, m_M - m_N, 0);
        // In an enlarged image the chart may start below the paper, where nothing of it would
        // show.
        if (m_P.bottom - m_M < Q.top) return;
        const int f = 10 * m_scale / 100;
        Selected noPen(m_dc, GetStockObject(NULL_PEN), false);
        {
            Selected brush(m_dc, CreateSolidBrush(T(255, 255, 255)));
            Rectangle(m_dc, Q.left - 2 * f, Q.top - 2 * f, Q.right + 2 * f, Q.bottom + 2 * f);
        }
        // Edges are in tenths of the chart's side, with top counted from its upper edge. With e =
        // 1000, o is 100 and the red bar runs from 100 to 300 across and from 700 down to the
        // bottom, so it stands 300 high.
        const struct {
            int from, to, top;
            COLORREF colour, grey;
        } bars[] = {
            {1, 3, 7, T(255, 0, 0), T(117, 117, 117)},
            {3, 5, 4, T(255, 255, 0), T(243, 243, 243)},
            {5, 7, 5, T(0, 255, 0), T(204, 204, 204)},
            {7, 9, 2, T(0, 0, 255), T(64, 64, 64)},
        };
        for (const auto& bar : bars) {
            Selected brush(m_dc, CreateSolidBrush(m_cache.greyscale ? bar.grey : bar.colour));
            Rectangle(m_dc, Q.left + bar.from * o, Q.top + bar.top * o, Q.left + bar.to * o, Q.bottom);
        }
        frame(Q, T(0, 0, 0), PS_SOLID);
    }

    // The point from which text of that extent, turned by the angle, lies
    // centred on the page image.
    POINT centred(SIZE extent, int angle) const
    {
        // Text is placed by its top left corner, so the vector from the centre to that corner is
        // turned by the angle. For an extent of 600 by 200 at angle 0, the corner lies about 300
        // left of the centre and 100 above it. The sine is subtracted because y grows downwards
        // here.
        const double hw = extent.cx / 2.0, hh = extent.cy / 2.0;
        const double R = std::hypot(hw, hh);
        const double theta = hw != 0 ? kPi - std::atan(hh / hw) : 0;
        double phi = angle * 0.017453292519943295 + theta;
        while (phi >= 6.283185307179586)
            phi -= 6.283185307179586;
        double x = m_I.left + width(m_I) / 2 + std::trunc(R * std::cos(phi));
        double y = m_I.top + height(m_I) / 2 - std::trunc(R * std::sin(phi));
        if (m_scale < 100) {
            x += m_M - m_N;
            y += m_M - m_N;
        }
        const double alpha = angle * 0.017453292519943295;
        // A start beyond the signed 16-bit range is slid along the text's own direction to the
        // limit, so the text stays on the same line. At 45 degrees an x of 33767 is 1000 too far:
        // x becomes 32767 and y grows by about 1000.
        if (x > 32767) {
            y = std::trunc(y - std::tan(alpha) * (32767 - x));
            x = 32767;
        } else if (x < -32767) {
            y = std::trunc(y - std::tan(alpha) * (-x - 32767));
            x = -32767;
        }
        if (y > 32767) {
            x = std::trunc(x - (1 / std::tan(alpha)) * (32767 - y));
            y = 32767;
        } else if (y < -32767) {
            x = std::trunc(x - (1 / std::tan(alpha)) * (-y - 32767));
            y = -32767;
        }
        return {static_cast<LONG>(x), static_cast<LONG>(y)};
    }

    HFONT makeFont(int fontHeight, int escapement, int weight, bool italic, BYTE charset, const char16_t* face)
    {
        LOGFONTW lf {};
        // A negative height asks for that character height, without the internal leading a
        // positive one would include.
        lf.lfHeight = -fontHeight;
        lf.lfEscapement = escapement;
        lf.lfWeight = weight;
        lf.lfItalic = italic ? 1 : 0;
        lf.lfCharSet = charset;
        lf.lfOutPrecision = OUT_TT_PRECIS;
        lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
        lf.lfQuality = DEFAULT_QUALITY;
        lf.lfPitchAndFamily = DEFAULT_PITCH;
        // Stops one short of the array's size, so the zeroed last element still ends a name that
        // is too long.
        for (size_t i = 0; face && face[i] && i + 1 < LF_FACESIZE; ++i)
            lf.lfFaceName[i] = face[i];
        return CreateFontIndirectW(&lf);
    }

    void watermark()
    {
        GPreviewModel::Watermark mark;
        if (!m_model.watermark(mark)) return;
        int pw = width(m_P), ph = height(m_P);
        // On half sheets the image is compared with itself, so the ratio below is 1 and the mark
        // keeps its full size.
        if (m_pages > 1 && halfSheets()) {
            pw = width(m_I);
            ph = height(m_I);
        }
        const int smaller = std::min(pw, ph);
        if (smaller <= 0) return;
        // Points become logical units at the printer's resolution and shrink with the image: a
        // 72-point mark at 600 gives 600 units on a full page and 300 on an image with half the
        // smaller side. The 64-bit product keeps the multiplication from overflowing.
        const int F = static_cast<int>(
            static_cast<int64_t>(mark.size) * m_cache.resolution / 72 * std::min(height(m_I), width(m_I)) / smaller);
        // Style 1 is bold, 2 italic and 3 both. The angle is in degrees, while the font's
        // escapement counts tenths of a degree.
        Selected font(m_dc,
            makeFont(F, mark.angle * 10, mark.style == 1 || mark.style == 3 ? 700 : 0,
                mark.style == 2 || mark.style == 3, static_cast<BYTE>(mark.charset), mark.face.data()));
        const std::u16string text = mark.text.str();
        SIZE extent {};
        GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &extent);
        const POINT at = centred(extent, mark.angle);
        const int oldMode = SetBkMode(m_dc, TRANSPARENT);
        // On 8-bit devices the colour is made by XOR: inverting the area twice with the same brush
        // restores all pixels the text didn't touch, and a text pixel written as 0 ends up as the
        // brush colour. Both fills must therefore cover the same area under the same clip.
        if (GetDeviceCaps(m_dc, BITSPIXEL) == 8) {
            Selected brush(m_dc, CreateSolidBrush(mark.colour));
            const RECT all = m_itemLogical;
            PatBlt(m_dc, all.left, all.top, width(all), height(all), PATINVERT);
            TextOutW(m_dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
            PatBlt(m_dc, all.left, all.top, width(all), height(all), PATINVERT);
        } else {
            const COLORREF old = SetTextColor(m_dc, mark.colour);
            TextOutW(m_dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
            SetTextColor(m_dc, old);
        }
        SetBkMode(m_dc, oldMode);
    }

    void pageNumber(int k)
    {
        const int smaller = std::min(height(m_P), width(m_P));
        if (smaller <= 0) return;
        // Page numbers are 400 points high on a full page: 3333 units at a resolution of 600, and
        // 1666 on an image with half the smaller side.
        const int F = static_cast<int>(
            static_cast<int64_t>(m_cache.resolution) * 400 / 72 * std::min(height(m_I), width(m_I)) / smaller);
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", k);
        const std::u16string text(digits, digits + std::char_traits<char>::length(digits));
        Selected font(m_dc, makeFont(F, 0, FW_BOLD, false, DEFAULT_CHARSET, u"Arial"));
        SIZE extent {};
        GetTextExtentPoint32W(m_dc, text.c_str(), static_cast<int>(text.size()), &extent);
        const POINT at = centred(extent, 0);
        const int one = px(1);
        const int oldMode = SetBkMode(m_dc, TRANSPARENT);
        // Two white copies, one pixel up left and one pixel down right, give the blue digits an
        // edge that stands out from the page's content. These colours bypass T(), so negative and
        // toner saving don't alter the number.
        const COLORREF old = SetTextColor(m_dc, RGB(255, 255, 255));
        TextOutW(m_dc, at.x - one, at.y - one, text.c_str(), static_cast<int>(text.size()));
        TextOutW(m_dc, at.x + one, at.y + one, text.c_str(), static_cast<int>(text.size()));
        SetTextColor(m_dc, RGB(0, 0, 255));
        TextOutW(m_dc, at.x, at.y, text.c_str(), static_cast<int>(text.size()));
        SetTextColor(m_dc, old);
        SetBkMode(m_dc, oldMode);
    }

    void envelopeImage(int k)
    {
        if (m_pages > 1) {
            Selected brush(m_dc, GetStockObject(WHITE_BRUSH), false);
            Selected pen(m_dc, GetStockObject(NULL_PEN), false);
            Rectangle(m_dc, m_I.left, m_I.top, m_I.right, m_I.bottom);
        }
        if (m_pages > 1 && m_cache.pageBorders) frame(m_I, T(0, 0, 0), PS_SOLID);
        if (fitShown()) fitOutlines();
        RECT device = toDevice(m_pages > 1 || m_cache.fitToSize ? m_S : m_P);
        // Leaves the sheet's outline out of the clip, so that nothing drawn on the envelope can
        // overwrite it.
        device.left += 1;
        device.top += 1;
        device.right -= 2;
        device.bottom -= 2;
        clipTo(device);
        {
            Selected pen(m_dc, CreatePen(PS_SOLID, 1, T(128, 128, 128)));
            const int fifth = width(m_I) / 5;
            int x1 = m_I.left + m_N, x2 = m_I.left + m_N + fifth, y = m_I.top + m_N;
            if (m_scale < 100) {
                x1 += m_M - m_N;
                x2 += m_M - m_N;
                y += m_M - m_N;
            }
            // Three short lines go into the top left corner, and four lines twice as long start
            // about two fifths across and down. Both loops also stop at the image's lower inset,
            // so small images get fewer lines.
            for (int i = 0; i < 3 && y <= m_I.bottom - m_N; ++i, y += m_D)
                line(x1, y, x2, y);
            const int ax = m_I.left + m_N + 2 * fifth;
            y = m_I.top + m_N + height(m_I) * 2 / 5;
            for (int i = 0; i < 4 && y <= m_I.bottom - m_N; ++i, y += m_D)
                line(ax, y, ax + 2 * fifth, y);
        }
        if (k == 1 || !m_cache.watermarkFirstPageOnly) watermark();
        if (m_pages > 1) pageNumber(k);
        SelectClipRgn(m_dc, nullptr);
    }

    // The binding marks beside the bound edge: coils of two strokes.
    void bindingMarks(int d)
    {
        const int h = m_M / 2;
        const int p1 = px(1), p3 = px(3), p5 = px(5), p7 = px(7);
        HPEN grey = CreatePen(PS_SOLID, 1, RGB(128, 128, 128));
        HPEN white = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
        HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        // Only this first selection keeps the DC's former pen. stroke() changes pens without
        // saving, so the old pen must be selected back below before the three are deleted.
        HGDIOBJ old = SelectObject(m_dc, grey);
        auto stroke = [&](HPEN pen, int x1, int y1, int x2, int y2) {
            SelectObject(m_dc, pen);
            line(x1, y1, x2, y2);
        };
        const bool rightToLeft = m_cache.pageOrder == 2 || m_cache.pageOrder == 3;
        // Marks are five pixels apart; the minimum of 1 keeps the loops below from standing still.
        const int step = std::max(px(5), 1);
        // 1 puts the marks on the sheet's side, left or right by reading direction, and 2 along
        // its top. Each mark reaches from seven pixels outside the edge to three inside.
        if (d == 1) {
            for (int y = m_S.top + h; y <= m_S.bottom - h; y += step) {
                if (!rightToLeft) {
                    const int x = m_S.left;
                    stroke(grey, x - p7, y, x - p5, y);
                    stroke(white, x - p5, y, x - p3, y);
                    stroke(grey, x - p3, y, x - p1, y);
                    stroke(grey, x - p5, y + p1, x - p3, y + p1);
                    stroke(black, x - p3, y + p1, x + p3, y + p1);
                } else {
                    const int x = m_S.right - p1;
                    stroke(grey, x + p7, y, x + p5, y);
                    stroke(white, x + p5, y, x + p3, y);
                    stroke(grey, x + p3, y, x + p1, y);
                    stroke(grey, x + p5, y + p1, x + p3, y + p1);
                    stroke(black, x + p3, y + p1, x - p3, y + p1);
                }
            }
        } else if (d == 2) {
            for (int x = m_S.left + h; x <= m_S.right - h; x += step) {
                const int y = m_S.top;
                stroke(grey, x, y - p7, x, y - p5);
                stroke(white, x, y - p5, x, y - p3);
                stroke(grey, x, y - p3, x, y - p1);
                stroke(grey, x + p1, y - p5, x + p1, y - p3);
                stroke(black, x + p1, y - p3, x + p1, y + p3);
            }
        }
        SelectObject(m_dc, old);
        DeleteObject(grey);
        DeleteObject(white);
        DeleteObject(black);
    }

    void foldLine()
    {
        const COLORREF oldBk = SetBkColor(m_dc, RGB(255, 255, 255));
        Selected pen(m_dc, CreatePen(PS_DOT, 1, RGB(128, 128, 128)));
        Selected brush(m_dc, GetStockObject(NULL_BRUSH), false);
        // The fold lies between the two page images: these are stacked in landscape, so it runs
        // across, and side by side in portrait, so it runs down.
        if (!isPortrait(m_cache.orientation)) {
            const int y = (m_S.top + m_S.bottom) / 2;
            line(m_S.left, y, m_S.right, y);
        } else {
            const int x = (m_S.left + m_S.right) / 2;
            line(x, m_S.top, x, m_S.bottom);
        }
        SetBkColor(m_dc, oldBk);
    }

    HDC m_dc;
    const GPreviewDrawing::Cache& m_cache;
    GPreviewModel& m_model;
    int32_t m_X = 0;
    int m_pages = 1;
    int m_scale = 100;
    bool m_fitIdentity = false;
    // In logical units: m_P is the paper, m_S the sheet drawn in white, which differs from m_P
    // only under a fit, and m_I the page image being drawn, reset for each one.
    RECT m_P {}, m_S {}, m_I {};
    // paint() must set this before anything is drawn, as watermark() inverts the area on 8-bit
    // devices.
    RECT m_itemLogical {};
    // m_M is the margin round the page images, m_N the inset of the content within an image, and
    // m_D the pitch of its text lines.
    int m_M = 0, m_N = 0, m_D = 1;
};

// In isotropic mode the window extent must be set before the viewport's, because GDI then trims
// the viewport to keep units square. The item's shorter side ends up spanning the whole extent.
void setIsotropic(HDC dc, int32_t extent, const RECT& item)
{
    SetMapMode(dc, MM_ISOTROPIC);
    SetWindowExtEx(dc, extent, extent, nullptr);
    SetViewportExtEx(dc, item.right, item.bottom, nullptr);
}

}  // namespace

GPreviewDrawing::GPreviewDrawing(std::unique_ptr<GPreviewModel> model, const Item* items)
    : GDialogControl(model.get(), items), m_model(std::move(model))
{
    m_handCursor = GUIResources::handCursor();
}

GPreviewDrawing::~GPreviewDrawing() = default;

void GPreviewDrawing::refresh(int force)
{
    if (!m_model->hasChanged() && !force) return;
    display(0);
    // No erasing is asked for, since paint() fills the background itself and an erase would only
    // flicker.
    if (HWND item = GetDlgItem(window(), static_cast<int>(itemId(0)))) InvalidateRect(item, nullptr, FALSE);
}

bool GPreviewDrawing::locked() const { return (feature()->accessFlags() & 1) != 0; }

POINT GPreviewDrawing::cursorInItem() const
{
    POINT point {};
    GetCursorPos(&point);
    if (HWND item = GetDlgItem(window(), static_cast<int>(itemId(0)))) ScreenToClient(item, &point);
    return point;
}

int GPreviewDrawing::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR: {
        HWND item = GetDlgItem(window(), static_cast<int>(itemId(0)));
        // Clears the class cursor, which Windows would otherwise put back over the one chosen
        // here.
        if (item) SetClassLongPtrW(item, GCL_HCURSOR, 0);
        const POINT at = cursorInItem();
        const bool over = PtInRect(&m_sheetHit, at) || PtInRect(&m_labelHit, at);
        SetCursor(over && !locked() && m_handCursor ? m_handCursor : LoadCursorA(nullptr, IDC_ARROW));
        return 0;
    }
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (!item) return 0;
        m_lastDraw = *item;
        if (item->itemAction == ODA_DRAWENTIRE && item->CtlID == itemId(0)) paint(*item);
        return 0;
    }
    case WM_COMMAND: {
        if (LOWORD(wParam) != itemId(0) || HIWORD(wParam) != 0 || locked()) return 0;
        const POINT at = cursorInItem();
        // The sheet is tested first, so where the label has been pushed up over it, a click turns
        // the orientation and doesn't change the unit.
        if (PtInRect(&m_sheetHit, at)) return m_model->toggleOrientation() ? 1 : 0;
        if (PtInRect(&m_labelHit, at)) return m_model->toggleUnit() ? 1 : 0;
        return 0;
    }
    default:
        return 0;
    }
}

void GPreviewDrawing::onAttach()
{
    m_model->refreshResolution();
    // Empty rectangles contain no point, so neither clicks nor the hand cursor work until the
    // first paint has set them.
    m_sheetHit = {};
    m_labelHit = {};
    int32_t w = 0, h = 0;
    m_model->letterSpread(w, h);
    // Clamped because the member holds 16 bits; paint() uses it as the least extent for the scale.
    m_letterSpreadExtent = static_cast<uint16_t>(std::clamp<int32_t>(std::max(w, h), 0, 0xFFFF));
}

// Takes all settings in one go into a local copy, so drawing and click handling work from one
// consistent state. A booklet counts as two pages whatever the page setting says, and a scale of
// zero or less is read as 100.
void GPreviewDrawing::display(int)
{
    GPreviewModel& model = *m_model;
    Cache c;
    c.bookletSheet = model.bookletSheet();
    c.bookletDirection = model.bookletDirection();
    c.pagesPerSheet = c.bookletSheet != 0 ? 2 : model.pagesPerSheet();
    c.orientation = model.orientation();
    const int16_t scale = model.scale();
    c.scale = static_cast<uint16_t>(scale > 0 ? scale : 100);
    c.pageBorders = model.pageBorders();
    c.greyscale = model.greyscale();
    c.tonerSave = model.tonerSave();
    c.negative = model.negative();
    c.mirror = model.mirror();
    c.staple = model.staple();
    c.bindingStrip = model.bindingStrip();
    c.envelope = model.envelope();
    c.watermarkFirstPageOnly = model.watermarkFirstPageOnly();
    c.fitToSize = model.fitToSize();
    c.fitProportional = model.fitProportional();
    c.duplexShown = model.duplexShown();
    c.pageOrder = model.pageOrder();
    c.resolution = model.resolution();
    // For a booklet the size comes from the booklet sheet, not from the document's paper. If no
    // size is found, paint() shows the background only.
    c.paperFound = c.bookletSheet != 0 ? model.paperSizeOf(c.bookletSheet, c.paperWidth, c.paperHeight)
                                       : model.paperSize(c.paperWidth, c.paperHeight);
    m_cache = c;
}

void GPreviewDrawing::onCommand() { }

void GPreviewDrawing::refreshState() { setState(m_model->state()); }

// Draws a thick line near a corner of the sheet, its length given in 25ths of the resolution: at
// 600, the staple's 19 makes 456 units and the strip's 40 makes 960, each 120 units in from the
// edges. It relies on m_sheet and m_pixel, so paint() must have set them, and on the DC still
// being in logical units.
void GPreviewDrawing::drawEdgeLine(HDC dc, int twentyFifths)
{
    const int resolution = m_cache.resolution;
    const int length = resolution * twentyFifths / 25;
    const int f = resolution * 5 / 25;
    const int a = m_pixel;
    const int pages = m_cache.pagesPerSheet;
    const int orientation = m_cache.orientation;
    // Two or six pages turn the sheet, so the line moves with it: orientation 0 with one page
    // gives a level line at the top left, but with two pages edge is 90 and the line runs down
    // from the top right.
    const int edge = pages == 2 || pages == 6 ? (isPortrait(orientation) ? 90 : 0) : orientation;
    HPEN pen = CreatePen(PS_SOLID, 2 * m_pixel, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    const RECT& S = m_sheet;
    if (edge == 90 && orientation != 180) {
        MoveToEx(dc, S.right - a - f, S.top + a + f, nullptr);
        LineTo(dc, S.right - a - f, S.top + a + f + length);
    } else if (edge == 270) {
        MoveToEx(dc, S.left + a + f, S.bottom - 2 * a - f, nullptr);
        LineTo(dc, S.left + a + f, S.bottom - 2 * a - f - length);
    } else if (orientation == 270) {
        MoveToEx(dc, S.right - 2 * a - f, S.bottom - a - f, nullptr);
        LineTo(dc, S.right - 2 * a - f - length, S.bottom - a - f);
    } else {
        MoveToEx(dc, S.left + a + f, S.top + a + f, nullptr);
        LineTo(dc, S.left + a + f + length, S.top + a + f);
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void GPreviewDrawing::drawStapleMark(HDC dc) { drawEdgeLine(dc, 19); }

void GPreviewDrawing::drawBindingStrip(HDC dc) { drawEdgeLine(dc, 40); }

void GPreviewDrawing::paint(const DRAWITEMSTRUCT& item)
{
    HDC target = item.hDC;
    const RECT area = item.rcItem;
    // Saved before any change, so that RestoreDC on both ways out hands the caller its DC with
    // mapping mode, clip and colours as they were.
    const int saved = SaveDC(target);
    display(0);
    const int a = static_cast<int16_t>(std::min(area.right, area.bottom));
    int32_t w = m_cache.paperWidth, h = m_cache.paperHeight;
    RECT background = area;
    if (a <= kSmallestItem || !m_cache.paperFound || w <= 0 || h <= 0) {
        // Too small an item, or no medium for the paper: the background only.
        GUIResources::fillButtonFace(target, background);
        // With no sheet drawn there is nothing to click, so hit areas from an earlier paint are
        // emptied.
        m_sheetHit = {};
        m_labelHit = {};
        RestoreDC(target, saved);
        return;
    }
    HDC dc = target;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    if (m_cache.mirror) {
        memory = CreateCompatibleDC(target);
        bitmap = CreateCompatibleBitmap(target, area.right, area.bottom);
        // If either object can't be made, dc stays the item's own and the preview is drawn without
        // mirroring.
        if (memory && bitmap) {
            oldBitmap = SelectObject(memory, bitmap);
            dc = memory;
        }
    }
    // Small papers are scaled as if they were as large as the letter spread, so they look smaller
    // beside it; only larger ones change the scale.
    const int32_t E = std::max(std::max(w, h), static_cast<int32_t>(m_letterSpreadExtent));
    // Gives a whole number of logical units per pixel and leaves more than 15 pixels free beside
    // the sheet. With E = 3300 and a = 165, 3300 / 150 + 1 = 23 units per pixel, X is 3795 and the
    // paper's long side takes about 143 pixels. The early return above keeps the divisor over
    // zero.
    const int32_t X = (E / (a - kSmallestItem) + 1) * a;
    setIsotropic(target, X, area);
    if (dc != target) setIsotropic(dc, X, area);
    background = area;
    GUIResources::fillButtonFace(dc, background);

    Painter painter(dc, m_cache, *m_model);
    painter.m_itemLogical = background;
    painter.layout(w, h, X);
    // The hit area is kept in pixels, as the cursor position is, while m_sheet stays logical for
    // drawEdgeLine().
    m_sheetHit = painter.toDevice(painter.m_S);
    m_sheet = painter.m_S;
    m_pixel = std::max(painter.px(1), 1);
    painter.sheetAndPages();

    if (dc != target) {
        const int px = std::max(painter.px(1), 1);
        const RECT& S = painter.m_S;
        // Swaps pixels in pairs about the sheet's middle, stepping one device pixel at a time.
        // Going only halfway matters, as the second half would swap every pair back.
        for (int y = S.top; y < S.bottom; y += px)
            for (int x = S.left; x < (S.left + S.right) / 2; x += px) {
                const int across = S.left + S.right - x;
                const COLORREF left = GetPixel(dc, x, y);
                const COLORREF right = GetPixel(dc, across, y);
                SetPixel(dc, x, y, right);
                SetPixel(dc, across, y, left);
            }
        // Both DCs have the same mapping, so the same logical rectangle names the same pixels in
        // each.
        BitBlt(target, background.left, background.top, width(background), height(background), dc, background.left,
            background.top, SRCCOPY);
    }
    if (memory) {
        // The bitmap has to leave the DC before it can be deleted.
        if (oldBitmap) SelectObject(memory, oldBitmap);
        DeleteDC(memory);
    }
    if (bitmap) DeleteObject(bitmap);

    Painter onItem(target, m_cache, *m_model);
    onItem.m_itemLogical = background;
    onItem.layout(w, h, X);
    // The second painter never runs sheetAndPages(), which is where the margin is worked out, so
    // bindingMarks() needs the first one's value.
    onItem.m_M = painter.m_M;
    const RECT& S = onItem.m_S;
    const int16_t d = m_cache.duplexShown;
    if (d != 0) {
        const bool booklet = m_cache.bookletSheet != 0;
        const bool rightToLeft =
            booklet ? m_cache.bookletDirection == 2 : m_cache.pageOrder == 2 || m_cache.pageOrder == 3;
        RECT size {};
        GUIResources::bitmapSize(kBindingRight, size);
        const RECT device = onItem.toDevice(S);
        // In pixels: the bitmap sits in a lower corner of the sheet, at the left for right-to-left
        // reading and otherwise at the right.
        const POINT anchor {rightToLeft ? device.left : device.right - size.right, device.bottom - size.bottom};
        const bool landscape = !isPortrait(m_cache.orientation);
        UINT picture = 0;
        if (booklet) {
            onItem.foldLine();
            picture = rightToLeft ? (landscape ? kBindingLeftTop : kBindingLeft)
                                  : (landscape ? kBindingRightTop : kBindingRight);
        } else {
            // A staple or binding strip takes the place of the coils, but the corner picture is
            // still chosen below.
            if (!m_cache.staple && !m_cache.bindingStrip) onItem.bindingMarks(d);
            if (d == 1) picture = rightToLeft ? kBindingLeft : kBindingRight;
            if (d == 2) picture = rightToLeft ? kBindingLeftTop : kBindingRightTop;
        }
        if (picture != 0 && item.hwndItem)
            GUIResources::drawMaskedPicture(
                item.hwndItem, anchor.x, anchor.y, picture, rightToLeft ? kBindingLeftMask : 0);
    }
    // Both lines are in logical units and so must be drawn before the switch to MM_TEXT.
    if (m_cache.staple) drawStapleMark(target);
    if (m_cache.bindingStrip) drawBindingStrip(target);

    // The paper-size label under the sheet.
    const RECT sheet = onItem.toDevice(S);
    SetMapMode(target, MM_TEXT);
    RWWString text;
    m_model->paperSizeText(text);
    const std::u16string label = text.str();
    HGDIOBJ oldFont = SelectObject(target, GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent {};
    GetTextExtentPoint32W(target, label.c_str(), static_cast<int>(label.size()), &extent);
    // The text gets four pixels of room on each side and two above and below.
    RECT box {0, 0, extent.cx + 8, extent.cy + 4};
    int top = sheet.bottom + 2;
    // Keeps the label inside the item, over the sheet if need be. In an item 165 high, a sheet
    // ending at 150 and a 17-pixel box would reach 152 + 17 = 169, so the box is moved up to start
    // at 148.
    if (top + height(box) >= area.bottom) top = area.bottom - (extent.cy + 4);
    OffsetRect(&box, sheet.left + (width(sheet) - extent.cx - 8) / 2, top);
    m_labelHit = box;
    HBRUSH info = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
    HGDIOBJ oldBrush = SelectObject(target, info);
    Rectangle(target, box.left, box.top, box.right, box.bottom);
    SelectObject(target, oldBrush);
    DeleteObject(info);
    const int oldMode = SetBkMode(target, TRANSPARENT);
    TextOutW(target, box.left + 4, box.top + 2, label.c_str(), static_cast<int>(label.size()));
    SetBkMode(target, oldMode);
    SelectObject(target, oldFont);
    RestoreDC(target, saved);
}
