// Which events become alerts: the user's alert settings over the event
// codes' categories, and the codes of the alerts that further queries decide.
#include "toolbox/app/AlertFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The top hexadecimal digit tells these codes apart: 0 for no category, 1 for ink, 2 for paper,
// and 3 with both of those bits set.
constexpr uint32_t kNoCategory = 0x0000005E;
constexpr uint32_t kInk = 0x10000047;
constexpr uint32_t kPaper = 0x2000005E;
constexpr uint32_t kBoth = 0x3000005D;

AlertSettings settings(bool ink, bool paper, bool hardware, bool warnings = false)
{
    AlertSettings s;
    s.ink = ink;
    s.paper = paper;
    s.hardware = hardware;
    s.warnings = warnings;
    // Lets alerts for other users' jobs through, so tests that pass false for the own job see just
    // the effect of the category settings.
    s.allUsers = 1;
    return s;
}

// A code of no category shows as soon as one of the three settings is on. Ink and paper codes need
// their own setting and hardware together, and a code of both needs all three: with ink and
// hardware on but paper off, kInk shows and kBoth does not.
TEST(AlertFilterTest, CategoriesNeedTheirSettingsAndHardware)
{
    // ink, paper, hardware: shown for a code of no category, ink, paper, both.
    const struct {
        bool ink, paper, hardware;
        bool none, inkCode, paperCode, both;
    } table[] = {
        {false, false, false, false, false, false, false},
        {true, false, false, true, false, false, false},
        {false, true, false, true, false, false, false},
        {false, false, true, true, false, false, false},
        {true, true, false, true, false, false, false},
        {true, false, true, true, true, false, false},
        {false, true, true, true, false, true, false},
        {true, true, true, true, true, true, true},
    };
    for (const auto& row : table) {
        // Each row runs four times. A warning needs the Warnings setting on top of the row's
        // result, while for other codes that setting must change nothing.
        for (bool warning : {false, true}) {
            for (bool warnings : {false, true}) {
                SCOPED_TRACE(std::to_string(row.ink) + std::to_string(row.paper) + std::to_string(row.hardware) +
                    (warning ? " a warning" : "") + (warnings ? " with Warnings" : ""));
                AlertSettings s = settings(row.ink, row.paper, row.hardware, warnings);
                uint32_t bit = warning ? kEventWarning : 0;
                bool allowed = !warning || warnings;
                EXPECT_EQ(AlertPassesFilter(s, kNoCategory | bit, false), row.none && allowed);
                EXPECT_EQ(AlertPassesFilter(s, kInk | bit, false), row.inkCode && allowed);
                EXPECT_EQ(AlertPassesFilter(s, kPaper | bit, false), row.paperCode && allowed);
                EXPECT_EQ(AlertPassesFilter(s, kBoth | bit, false), row.both && allowed);
            }
        }
    }
}

TEST(AlertFilterTest, DisplayAndAllUsersComeFirst)
{
    // All category settings are on, so the outcome of each row rests on the display setting and on
    // whose job it is. Display 0 hides even the user's own job; with allUsers 0 the job must be
    // the user's own.
    AlertSettings s = settings(true, true, true, true);
    const struct {
        uint32_t display, allUsers;
        bool ownJob, shown;
    } table[] = {
        {0, 1, true, false},
        {0, 0, true, false},
        {1, 0, false, false},  // another user's job
        {1, 0, true, true},
        {1, 1, false, true},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.display) + std::to_string(row.allUsers) + std::to_string(row.ownJob));
        s.displayErrorMessages = row.display;
        s.allUsers = row.allUsers;
        EXPECT_EQ(AlertPassesFilter(s, kPaper, row.ownJob), row.shown);
    }
}

TEST(AlertFilterTest, PauseReasonsFromTheBlockMessage)
{
    // The upper four digits choose the reason: 4020, 4030 and 4010 give codes ending in 104, 105
    // and 106. The lower four do not matter as long as they are hexadecimal, in either case, and
    // text after the eighth digit is ignored.
    const struct {
        const char* message;
        std::optional<uint32_t> code;
    } cases[] = {
        {"4020000A", 0x20000104},
        {"4030000a and more", 0x20000105},
        {"4010FFFF", 0x20000106},
        {"4040000A", std::nullopt},  // another reason
        {"0020000A", std::nullopt},  // bit 0x40000000 clear
        {"4010000Z", std::nullopt},  // not eight hexadecimal digits
        {"402000", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(PauseReasonCode(c.message), c.code);
    }
}

TEST(AlertFilterTest, MediaLoadAlertsFromTheStatusWordAndTheRequiredSize)
{
    // Bit 0x2 decides first: 0x22 gives the same code as 0x2, whatever 0x20 would choose. With
    // 0x20 alone the size selects the code, and 0x2000010A is the fallback for a size without a
    // code of its own, such as 3, and for no size. A word with neither bit gives no alert.
    const struct {
        uint32_t word;
        std::optional<int16_t> size;
        std::optional<uint32_t> code;
    } cases[] = {
        {0x2, 6, 0x30000037},
        {0x22, 6, 0x30000037},
        {0x20, 6, 0x20000108},
        {0x20, 16, 0x20000109},
        {0x20, 27, 0x20000107},
        {0x20, 46, 0x2000010B},
        {0x20, 3, 0x2000010A},
        {0x20, std::nullopt, 0x2000010A},  // the size query failed
        {0x1, 6, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(MediaLoadCode(c.word, c.size), c.code);
    }
}

}  // namespace
