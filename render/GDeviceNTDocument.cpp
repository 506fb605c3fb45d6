// The document and page brackets of the rendering driver's device: nothing
// is sent at the document's start; the first page sends the document start,
// each page its start and end, and the document's end the document end or,
// when the application aborted, a job abort. A document without pages sends
// nothing at all.
#include "render/GDeviceNT.h"

#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GJobAbort.h"
#include "engine/commands/GPageEnd.h"
#include "engine/fonts/GDeviceFontListComposite.h"
#include "engine/foundation/MPersistentObject.h"

#include <memory>

namespace {

const char16_t kUntitled[] = u"Untitled";
const char16_t kAddedFonts[] = u"AddedFonts";

}  // namespace

BOOL GDeviceNT::startDoc(LPWSTR documentName, DWORD jobId)
{
    if (const uint16_t refused = checkCallState(eCall_StartDoc)) {
        if (refused == kErrorState) setLastErrorForCode(refused);
        return FALSE;
    }
    // A document continued after a reset keeps its start.
    if (jobState() != eJob_InDocument) {
        if (const std::unique_ptr<MPersistentObject> fonts(readStoredObject(RWWString(kAddedFonts))); fonts)
            pruneFontSources(dynamic_cast<const GDeviceFontListComposite*>(fonts.get()));
        const bool named = documentName != nullptr && documentName[0] != u'\0';
        setDocumentPending(named ? RWWString(documentName) : RWWString(kUntitled), portName());
        m_jobId = jobId;
        m_drawingSuppressed = 0;
        m_channelState = 0;
        m_epsPrinting = 0;
        m_passThroughCapabilities = kCapabilitiesNotFetched;
    }
    setJobState(eJob_InDocument);
    setPageStartPending(1);
    setInPage(0);
    m_banding = 0;
    setJobValue(0);
    setDeviceValue(0);
    return TRUE;
}

BOOL GDeviceNT::startPage(SURFOBJ* surface)
{
    m_pageSurface = surface;
    if (const uint16_t refused = checkCallState(eCall_StartPage)) {
        // A device in its error state tells why no page starts.
        if (refused == kErrorState) setLastErrorForCode(refused);
        return FALSE;
    }
    uint16_t status = 0;
    if (isDocumentStartPending() != 0) status = sendPendingDocumentStart();
    // The page start goes out at once; it clears the boundary and opens the page.
    if (status == 0) status = sendPendingPageStart();
    // The page's bands are prepared whatever the answer.
    if (usesRenderMode(0) != 0) {
        m_bandSurface.setColourTable(m_colourTable.data(), static_cast<ULONG>(m_colourTable.size()));
        (void)m_bandSurface.startPage(scaleFactors());
    }
    if (status != 0) {
        commandFailed(status);
        return FALSE;
    }
    return TRUE;
}

BOOL GDeviceNT::sendPage()
{
    if (checkCallState(eCall_SendPage) != 0) return FALSE;
    // An unbanded page's one band goes before the page end.
    if (usesRenderMode(0) != 0) (void)m_bandSurface.finishPage(scaleFactors());
    const uint16_t status = jobState() == eJob_Error ? kErrorState : processCommand(newPageEnd());
    dropBitmapCache();
    setInPage(0);
    setPageStartPending(1);
    if (status != 0) {
        commandFailed(status);
        return FALSE;
    }
    return TRUE;
}

BOOL GDeviceNT::endDoc(FLONG flags)
{
    // Before any page: nothing was sent, and nothing is.
    if (isDocumentStartPending() != 0) {
        setJobState(eJob_Idle);
        setPageStartPending(0);
        clearDocumentPending();
        return TRUE;
    }
    const bool abort = (flags & ED_ABORTDOC) != 0;
    // Between the bands of a page the band loop ends here, so that the page
    // can be ended with the bands sent so far.
    if (abort && m_banding != 0) stopBanding();
    BOOL answer = TRUE;
    if (abort && isInPage() != 0 && jobState() != eJob_Error) answer = sendPage();
    if (checkCallState(eCall_EndDoc) != 0) return answer;
    if (jobState() == eJob_Error) return answer;
    GCommand* command = abort ? static_cast<GCommand*>(new GJobAbort(0)) : newDocumentEnd();
    const uint16_t status = processCommand(command);
    setDeviceModelInUse(1);
    if (status != 0) {
        setLastErrorForCode(status);
        answer = FALSE;
    } else {
        setJobState(eJob_Idle);
        setPageStartPending(0);
    }
    clearFontDatabase();
    return answer;
}
