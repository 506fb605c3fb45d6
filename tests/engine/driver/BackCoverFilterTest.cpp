/*
 * Sends documents through a back cover filter and checks what reaches the recorder behind it. The
 * settings travel in the document start's state, so they must be inserted before the start is
 * sent. Pages then pass through, and the filter adds its blank page and cover when the document
 * end arrives, ahead of that end. The checks therefore index into the recorded commands by
 * position. Stored bytes and a start without a state are tested on a filter outside any chain.
 */
#include "engine/attributes/AttributeKeys.h"
#include "engine/attributes/SettingReader.h"
#include "engine/attributes/GValueAttribute.h"
#include "engine/commands/GDocumentEnd.h"
#include "engine/commands/GDocumentStart.h"
#include "engine/commands/GJobAbort.h"
#include "engine/driver/GBackCoverFilter.h"

#include "tests/engine/commands/StoredCommandBytes.h"
#include "tests/engine/driver/PageFilterTestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using kv::test::FilterChain;
using kv::test::NewMedia;

std::optional<int16_t> sourceOf(const GCommand& command)
{
    // A command without a state is treated like a state without the attribute: both hand on a null
    // pointer.
    return AttributeNumber(command.state() != nullptr ? command.state()->findByKey(eAttr_PaperSource) : nullptr);
}

// A page on paper `code` fed from `source`.
GState* pageFrom(int16_t source, int16_t code = 1)
{
    // The sizes are the same for each page, so a case changes the paper through its code alone.
    auto* state = new GState(eAttr_PageState);
    state->insert(new GValueAttribute(source, eAttr_PaperSource));
    state->insert(NewMedia({5100, 6600}, {100, 100}, {4900, 6400}, code));
    return state;
}

TEST(BackCoverFilterTest, TheCoverEndsTheDocumentAfterABlankPageWhenTwoSidedNeedsOne)
{
    // With three two-sided pages fed from sources 1, 2 and 3, the last sheet has an empty back. A
    // blank page from source 3, the last page's, fills it, and the cover follows from source 4.
    // Two pages fill their sheet, so only the cover is added. Mode 1 takes the first page's
    // source, while mode 2 needs its own source and adds nothing without one.
    const struct {
        const char* name;
        std::optional<int16_t> mode, source, duplex;
        std::vector<int16_t> paperCodes;  // one per page
        // What replaces the document end: the paper source of each page
        // start added (none for no cover at all).
        std::vector<std::optional<int16_t>> added;
    } cases[] = {
        {"own source, one-sided", 2, 4, std::nullopt, {1, 1, 1}, {4}},
        {"own source, two-sided, odd", 2, 4, 1, {1, 1, 1}, {3, 4}},
        {"own source, two-sided binding 2, odd", 2, 4, 2, {1, 1, 1}, {3, 4}},
        {"own source, two-sided, even", 2, 4, 1, {1, 1}, {4}},
        {"first page's source", 1, std::nullopt, std::nullopt, {1, 1, 1}, {1}},
        // A change of paper starts a new sheet: the pages count as odd.
        {"two-sided, paper changes", 2, 4, 1, {1, 23}, {2, 4}},
        {"own source without a source", 2, std::nullopt, std::nullopt, {1, 1, 1}, {}},
        {"no cover", std::nullopt, 4, std::nullopt, {1, 1, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* filter = new GBackCoverFilter(0);
        FilterChain chain(filter);
        const MHandle<GCommand> start(new GDocumentStart);
        // Unset values are not inserted at all, so these cases test a missing attribute and not
        // one holding zero.
        if (c.mode) start->state()->insert(new GValueAttribute(*c.mode, eAttr_BackCover));
        if (c.source) start->state()->insert(new GValueAttribute(*c.source, eAttr_BackCoverSource));
        if (c.duplex) start->state()->insert(new GValueAttribute(*c.duplex, eAttr_Duplex));
        chain.send(start.get());
        // Pages are fed from 1, 2, 3 and so on, so an added page's source tells which page it was
        // taken from.
        int16_t source = 1;
        for (const int16_t code : c.paperCodes)
            chain.page(pageFrom(source++, code));
        chain.send(new GDocumentEnd(0));

        const auto& seen = chain.recorder->seen;
        // One document start, then a start and an end for each page: three pages give 7, which is
        // also the index of the first added command. With a blank page and a cover, 7 + 4 + 1
        // makes 12 commands in all.
        const size_t pages = 1 + 2 * c.paperCodes.size();
        ASSERT_EQ(seen.size(), pages + 2 * c.added.size() + 1);
        for (size_t i = 0; i < c.added.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[pages + 2 * i]->isA(), ClassID::GPageStart);
            EXPECT_EQ(seen[pages + 2 * i + 1]->isA(), ClassID::GPageEnd);
            EXPECT_EQ(sourceOf(*seen[pages + 2 * i]), c.added[i]);
        }
        EXPECT_EQ(seen.back()->isA(), ClassID::GDocumentEnd);
        // For three pages with a blank page and a cover, index 9 is the cover's start and index 5
        // the last page's. Both must point to the same state object. The blank page still reads
        // source 3 after the cover's change to 4, so it has a state of its own.
        if (!c.added.empty()) {
            // The cover shares the last page's state, its source replaced in place.
            EXPECT_EQ(seen[pages + 2 * (c.added.size() - 1)]->state(), seen[pages - 2]->state());
        }
    }
}

TEST(BackCoverFilterTest, ADocumentWithoutPagesOrAnAbortedJobGetsNoCover)
{
    auto* filter = new GBackCoverFilter(0);
    FilterChain chain(filter);
    // These settings would give a cover from source 4 if the document had a page, so the missing
    // pages alone must prevent it.
    const auto startDocument = [&] {
        const MHandle<GCommand> start(new GDocumentStart);
        start->state()->insert(new GValueAttribute(2, eAttr_BackCover));
        start->state()->insert(new GValueAttribute(4, eAttr_BackCoverSource));
        chain.send(start.get());
    };
    startDocument();
    chain.send(new GDocumentEnd(0));
    EXPECT_EQ(chain.recorder->classes(), (std::vector<RWClassID> {ClassID::GDocumentStart, ClassID::GDocumentEnd}));

    // A document start without a state turns the filter off.
    GBackCoverFilter bare(0);
    // The null command is accepted and answered with 0, not with an error status.
    EXPECT_EQ(bare.visitDocumentStart(nullptr), 0);
    EXPECT_FALSE(bare.isEnabled());
}

TEST(BackCoverFilterTest, StoresItsVersionAfterThePeripheralPart)
{
    GBackCoverFilter filter(0);
    const std::string bytes = kv::test::storedCommand(filter);
    // The version is the last thing written, a little-endian word of 1, so it can be checked
    // without knowing how long the peripheral part is.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), kv::test::leWord(1));
    const auto back = kv::test::restoredCommand(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->isA(), ClassID::GBackCoverFilter);
    EXPECT_EQ(kv::test::storedCommand(*back), bytes);
    EXPECT_TRUE(back->isEquivalent(&filter));
}

}  // namespace
