#include "toolbox/app/AlertFilter.h"

bool AlertPassesFilter(const AlertSettings& settings, uint32_t code, bool ownJob)
{
    if (!settings.displayErrorMessages) return false;
    if (!settings.allUsers && !ownJob) return false;
    bool ink = code & kEventInk, paper = code & kEventPaper;
    bool shown = true;
    if (ink && !settings.ink) shown = false;
    if (paper && !settings.paper) shown = false;
    if ((ink || paper) && !settings.hardware) shown = false;
    if (!ink && !paper) shown = settings.ink || settings.paper || settings.hardware;
    if ((code & kEventWarning) && !settings.warnings) shown = false;
    return shown;
}
