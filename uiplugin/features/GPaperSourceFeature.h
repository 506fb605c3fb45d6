#pragma once
#include "platform/rw/RWWString.h"
#include "platform/ui/WinUser.h"
#include "uiplugin/features/GValueFeature.h"

#include <cstdint>
#include <vector>

// The paper source of the paper page's current section: the first paper's
// (258), the later pages' (263) or the back cover's (921). Codes 1 to 27
// are trays; 11101 to 11132 are media entries, chosen as source 19 with
// the entry's text as the media type name.
class GPaperSourceFeature : public GValueFeature {
public:
    static constexpr int16_t kFirstMediaEntry = 11101;
    static constexpr int16_t kLastMediaEntry = 11132;
    static constexpr int16_t kMediaEntrySource = 19;
    static constexpr int16_t kNoticeSource = 18;

    explicit GPaperSourceFeature(GSheetModel* model);

    // Section 0 by UI state 0x40000052, section 1 by 0x40000053; the back
    // cover's is disabled unless its choice (920) is 2.
    int16_t state() override;
    // Writes the section's source (see the class comment) and records the
    // choice in 923 in every case; codes outside both ranges record only.
    int setValue(int16_t value) override;
    // Any of 258, 263, 264, 315, 318, 920 or the section changed.
    int changedInEdit() override;
    // A media entry last chosen stays the value. The back cover's source
    // follows the first paper's unless its choice is 2, and is written so.
    int16_t value() override;
    // The tray codes of the installed input devices (composite 90 of the
    // configuration) in order and, with `names`, their texts: 0 and the
    // lists untouched without that composite.
    virtual int listSources(std::vector<int16_t>& codes, std::vector<RWWString>* names);

    // With key 926 at 1, the timed notice 11535 for 10 seconds over `parent`.
    void showMediaNotice(HWND parent);
    // Key 922 is 1.
    bool acceptsMediaEntries();
    // Key 320, 1 when absent.
    int16_t defaultCount();

    int16_t section();

private:
    // The first paper's source, written to 921, unless the back cover's
    // choice is 2; then 921 as it is.
    int16_t backCoverSource();
};
