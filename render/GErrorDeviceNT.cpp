/*
 * Stands in for a printer device and refuses the work asked of it: starting a document or page,
 * banding, drawing, escapes and font queries set the last error through one shared helper and
 * return a failure value without looking at their arguments. Calls that end or release something
 * are passed on to the wrapped device, so that what it already holds can still be wound down. The
 * wrapped device may be null, and each forwarding method tests for that first. Ending a document
 * or sending a page does both: it forwards, then records the refusal.
 */
#include "render/GErrorDeviceNT.h"

GErrorDeviceNT::GErrorDeviceNT(GDeviceNT* wrapped)
    : GPrinterDeviceNT(nullptr, RWWString(u"Error Device Name"), RWWString(u"Error Model Name"),
          RWWString(u"Error Port Name"), nullptr),
      m_wrapped(wrapped)
{
    // The text calls below refuse before they look at a font, so these overrides need none.
    deleteFonts();
}

GErrorDeviceNT::~GErrorDeviceNT() = default;

// The return values alone carry no reason; this leaves one for the caller to read as the last
// error.
void GErrorDeviceNT::fail() { EngSetLastError(kRefusal); }

uint32_t GErrorDeviceNT::serverHandle() const { return m_wrapped ? m_wrapped->serverHandle() : 0; }

BOOL GErrorDeviceNT::enablePDEV(
    GPdevNT*, DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*, HDEV, LPWSTR, HANDLE)
{
    // The output buffers are left unwritten, so a caller must test the result before it reads
    // them.
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::resetPDEV(GDeviceNT&)
{
    // Refuses before anything is exchanged, so the other device keeps its state.
    fail();
    return FALSE;
}

// Teardown does not go through fail(), so the last error stays as the wrapped device left it; with
// none wrapped the answer is 0.
uint16_t GErrorDeviceNT::disablePDEV() { return m_wrapped ? m_wrapped->disablePDEV() : 0; }

void GErrorDeviceNT::disableSurface()
{
    if (m_wrapped) m_wrapped->disableSurface();
}

BOOL GErrorDeviceNT::startDoc(LPWSTR, DWORD)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::endDoc(FLONG flags)
{
    const BOOL answer = m_wrapped ? m_wrapped->endDoc(flags) : FALSE;
    // Must follow the forwarded call: set earlier, the refusal could be overwritten by an error
    // from the wrapped device. The answer is still the wrapped device's, so TRUE can come back
    // with the error set.
    fail();
    return answer;
}

BOOL GErrorDeviceNT::startPage(SURFOBJ*)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::sendPage()
{
    const BOOL answer = m_wrapped ? m_wrapped->sendPage() : FALSE;
    // Same order as in endDoc, for the same reason.
    fail();
    return answer;
}

BOOL GErrorDeviceNT::startBanding(POINTL*)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::nextBand(POINTL*)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::textOut(
    SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::strokePath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, ULONG)
{
    fail();
    // For path calls FALSE asks GDI to try again with simpler calls; the error value ends the
    // operation instead.
    return kDdiError;
}

BOOL GErrorDeviceNT::fillPath(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG, FLONG)
{
    fail();
    return kDdiError;
}

BOOL GErrorDeviceNT::strokeAndFillPath(
    SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, ULONG, FLONG)
{
    fail();
    return kDdiError;
}

BOOL GErrorDeviceNT::paint(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::bitBlt(
    SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*, POINTL*, BRUSHOBJ*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::stretchBlt(
    SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::copyBits(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, POINTL*)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::stretchBltOnBitmap(
    SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, RECTL*, RECTL*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::realizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG)
{
    fail();
    return FALSE;
}

ULONG GErrorDeviceNT::escape(ULONG, ULONG, PVOID, ULONG, PVOID)
{
    fail();
    // Zero also answers a query for whether an escape is supported, since the escape code is never
    // examined.
    return 0;
}

ULONG GErrorDeviceNT::drawEscape(ULONG, CLIPOBJ*, RECTL*, ULONG, PVOID)
{
    fail();
    return 0;
}

ULONG GErrorDeviceNT::fontManagement(FONTOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID)
{
    fail();
    return 0;
}

BOOL GErrorDeviceNT::textOutOnBitmap(
    SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::paintOnBitmap(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::strokePathOnBitmap(SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*, ULONG)
{
    fail();
    // The bitmap variants answer like their surface counterparts: the error value for paths, FALSE
    // for the rest.
    return kDdiError;
}

BOOL GErrorDeviceNT::fillPathOnBitmap(SURFOBJ*, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, ULONG, FLONG)
{
    fail();
    return kDdiError;
}

BOOL GErrorDeviceNT::strokeAndFillPathOnBitmap(
    SURFOBJ*, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, LINEATTRS*, BRUSHOBJ*, POINTL*, ULONG, FLONG)
{
    fail();
    return kDdiError;
}

BOOL GErrorDeviceNT::lineTo(SURFOBJ*, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::transparentBlt(SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, RECTL*, RECTL*, ULONG, ULONG)
{
    fail();
    return FALSE;
}

BOOL GErrorDeviceNT::plgBlt(
    SURFOBJ*, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*, POINTL*, POINTFIX*, RECTL*, POINTL*, ULONG)
{
    fail();
    return FALSE;
}

void GErrorDeviceNT::invalidate(const GServerKey* key)
{
    // The key is passed on unexamined, null included, and no refusal is recorded.
    if (m_wrapped) m_wrapped->invalidate(key);
}

void GErrorDeviceNT::dropJobResources()
{
    if (m_wrapped) m_wrapped->dropJobResources();
}
