#pragma once
#include <cstdint>
#include <optional>
#include <string>

// The user's alert settings, kept by the status page; each is 0 or 1.
struct AlertSettings {
    uint32_t displayErrorMessages = 1;
    uint32_t audioAlert = 0;
    uint32_t sendMail = 0;
    uint32_t allUsers = 0;
    uint32_t paper = 1;
    uint32_t ink = 1;
    uint32_t warnings = 0;
    uint32_t hardware = 1;
};

// Event codes: the low 16 bits are the alert topic (string id minus 768, and
// the offset of the alert's help topic); bit 28 marks an ink event, bit 29 a
// paper event (both: a hardware event of the printer), bit 31 a warning.
inline constexpr uint32_t kEventInk = 0x10000000;
inline constexpr uint32_t kEventPaper = 0x20000000;
inline constexpr uint32_t kEventWarning = 0x80000000;
inline constexpr uint32_t kEventNone = 0;
inline constexpr uint32_t kEventHidden = 0x21000000;
inline constexpr uint16_t AlertTopic(uint32_t code) { return static_cast<uint16_t>(code & 0xFFFF); }

// Whether an alert of the code is shown: never without "Display Error
// Messages"; without "All Users" only for the user's own job; an ink event
// needs "Ink" and "Hardware", a paper event "Paper" and "Hardware", one of
// both categories all three; an event of neither category needs any one of
// them; a warning needs "Warnings" as well.
bool AlertPassesFilter(const AlertSettings& settings, uint32_t code, bool ownJob);

// The alert of a paused printer (events 55 and 113) from the first eight
// hexadecimal digits of its block message; none without them, without bit
// 0x40000000 or for another reason.
std::optional<uint32_t> PauseReasonCode(const std::string& blockMessage);

// The alert of a media load event from the second status word (query 144)
// and, when the word asks for it, the required media size of query 126
// (none when that query failed); none when the word asks for neither.
std::optional<uint32_t> MediaLoadCode(uint32_t statusWord, std::optional<int16_t> mediaSize);
