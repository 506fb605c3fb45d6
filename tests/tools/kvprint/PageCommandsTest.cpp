// A page's commands get what a graphics engine gives every call: the page
// clip and the usual raster operation where their bundle has none, inside
// composites too, and never a second one where the bundle has its own.
#include "tools/kvprint/PageCommands.h"

#include "engine/commands/GCommandComposite.h"
#include "engine/commands/GRasterGraphic.h"
#include "engine/commands/GRectangleGraphic.h"
#include "engine/commands/GTextGraphic.h"
#include "engine/foundation/GRect.h"
#include "engine/graphics/GClipToPage.h"
#include "engine/graphics/GClipToSingleRectangle.h"
#include "engine/graphics/GGraphicBundle.h"
#include "engine/graphics/GRasterOperation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <utility>

namespace {

// A page whose commands the test adds.
class TestPage : public kvprint::PageCommands {
public:
    using PageCommands::add;
};

// A bundle with a brush and, when asked, a clip and a raster operation of
// its own.
GGraphicBundle* bundleWith(bool clip, uint16_t rop)
{
    GGraphicBundle* bundle = kvprint::bundles::filled(10, 20, 30);
    if (clip) bundle->setClip(new GClipToSingleRectangle(GRect(1, 2, 3, 4), 0, 0, 0));
    if (rop != 0) bundle->setRasterOperation(new GRasterOperation(rop, 0, 0));
    return bundle;
}

GRectangleGraphic* rectangle(GGraphicBundle* bundle) { return new GRectangleGraphic(GRect(0, 0, 9, 9), bundle, 0); }

TEST(PageCommandsTest, EveryBundleGetsThePageClipAndTheUsualRasterOperationWhereItHasNone)
{
    // Each case makes the command to add and answers the drawing inside it
    // whose bundle is checked.
    using Made = std::pair<GCommand*, GCommand*>;
    const struct {
        const char* name;
        std::function<Made()> make;
        bool ownClip;
        uint16_t rop;
    } cases[] = {
        {"a path: page clip and pattern copy",
            [] {
                GCommand* drawing = rectangle(bundleWith(false, 0));
                return Made {drawing, drawing};
            },
            false, kvprint::kPatternCopy},
        {"its own clip kept",
            [] {
                GCommand* drawing = rectangle(bundleWith(true, 0));
                return Made {drawing, drawing};
            },
            true, kvprint::kPatternCopy},
        {"its own raster operation kept",
            [] {
                GCommand* drawing = rectangle(bundleWith(false, 0x66));
                return Made {drawing, drawing};
            },
            false, 0x66},
        {"a picture: source copy",
            [] {
                auto* picture = new GRasterGraphic;
                picture->setState(bundleWith(false, 0));
                return Made {picture, picture};
            },
            false, kvprint::kSourceCopy},
        {"a drawing inside a text run",
            [] {
                auto* run = new GTextGraphic;
                GCommand* drawing = rectangle(bundleWith(true, 0));
                run->insert(drawing);
                return Made {run, drawing};
            },
            true, kvprint::kPatternCopy},
        {"a drawing inside a list of commands",
            [] {
                auto* list = new GCommandComposite;
                GCommand* drawing = rectangle(bundleWith(false, 0x66));
                list->insert(drawing);
                return Made {list, drawing};
            },
            false, 0x66},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestPage page;
        const auto [command, drawing] = c.make();
        page.add(command);
        ASSERT_EQ(page.commands().size(), 1u);
        auto* bundle = dynamic_cast<GGraphicBundle*>(drawing->state());
        ASSERT_NE(bundle, nullptr);
        // The brush, one clip and one raster operation.
        EXPECT_EQ(bundle->entries(), 3u);
        if (c.ownClip)
            EXPECT_NE(dynamic_cast<GClipToSingleRectangle*>(bundle->clip()), nullptr);
        else
            EXPECT_NE(dynamic_cast<GClipToPage*>(bundle->clip()), nullptr);
        const auto* rop = dynamic_cast<GRasterOperation*>(bundle->rasterOperation());
        ASSERT_NE(rop, nullptr);
        EXPECT_EQ(rop->code(), c.rop);
    }
}

}  // namespace
