/*
 * Decides by the user's settings whether an event is shown, and derives event codes from a block
 * message or from a status word with a media size. The functions keep no state, and the two that
 * derive codes return nullopt when nothing fits.
 */
#include "toolbox/app/AlertFilter.h"

#include <cctype>

bool AlertPassesFilter(const AlertSettings& settings, uint32_t code, bool ownJob)
{
    if (!settings.displayErrorMessages) return false;
    if (!settings.allUsers && !ownJob) return false;
    bool ink = code & kEventInk, paper = code & kEventPaper;
    bool shown = true;
    if (ink && !settings.ink) shown = false;
    if (paper && !settings.paper) shown = false;
    if ((ink || paper) && !settings.hardware) shown = false;
    // An event that is neither ink nor paper passes if any of the three switches is on.
    if (!ink && !paper) shown = settings.ink || settings.paper || settings.hardware;
    if ((code & kEventWarning) && !settings.warnings) shown = false;
    return shown;
}

std::optional<uint32_t> PauseReasonCode(const std::string& blockMessage)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (i >= blockMessage.size() || !std::isxdigit(static_cast<unsigned char>(blockMessage[i])))
            return std::nullopt;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(blockMessage[i])));
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    if (!(value & 0x40000000)) return std::nullopt;
    // For "40200000" the flag bit above is set and the mask leaves 0x00200000, which gives
    // 0x20000104.
    switch (value & 0x0FF00000) {
    case 0x00200000:
        return 0x20000104;
    case 0x00300000:
        return 0x20000105;
    case 0x00100000:
        return 0x20000106;
    default:
        return std::nullopt;
    }
}

std::optional<uint32_t> MediaLoadCode(uint32_t statusWord, std::optional<int16_t> mediaSize)
{
    if (statusWord & 0x2) return 0x30000037;
    if (!(statusWord & 0x20)) return std::nullopt;
    // A missing size becomes -1, which matches no case and gets the general code 0x2000010A.
    switch (mediaSize.value_or(-1)) {
    case 6:
        return 0x20000108;
    case 16:
        return 0x20000109;
    case 27:
        return 0x20000107;
    case 46:
        return 0x2000010B;
    default:
        return 0x2000010A;
    }
}
