#pragma once
#include "uiplugin/rules/GRule.h"

#include <functional>

class GValueList;

// The paper source against the installed sources, the media type and the
// paper size: a source the printer lacks becomes 19, and media or a size
// that source 1 cannot take asks the user and falls back to source 6.
class GPaperSourceRule : public GRule {
public:
    // Fills the codes of the installed input trays: 1, or 0 when there is no
    // list to check against.
    using SourceLister = std::function<int(GValueList& codes)>;

    // Without a lister the installed sources are not checked.
    GPaperSourceRule(GSheetModel* model, SourceLister sources);

    void reset() override;
    void apply(const KeyList& changed, int force) override;

private:
    void checkAvailable();
    void checkMedia();
    void checkSize();
    int16_t currentSize() const;
    // When the source is one `refuses` (other than the fallback), warns with
    // the first text if the edit chose it, reverting the edit, or else asks
    // with the second and reverts on cancel; a source still refused then
    // falls back.
    void leaveRefusingSource(const std::function<bool(int32_t source)>& refuses, UINT editedTextId, UINT askTextId);

    SourceLister m_sources;
};
