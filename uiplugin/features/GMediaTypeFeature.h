#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>
#include <memory>

class GFormToTrayDatabase;
class MIterator;

// The media type of the paper page's section: the first paper's (261) or,
// in a later section, the pages after the first (262). The settings hold
// a stored name; the page shows display strings 11101 to 11131, and the
// printer's own media names (701) as ids from 11133 on.
class GMediaTypeFeature : public GFeature {
public:
    static constexpr int16_t kPlain = 11101;
    static constexpr int16_t kBright = 11126;
    static constexpr int16_t kTransparency = 11129;
    static constexpr int16_t kLastNamed = 11131;
    static constexpr int16_t kCustom = 11133;

    explicit GMediaTypeFeature(GSheetModel* model);
    ~GMediaTypeFeature() override;

    // Some tray has a form or media type assigned in the form-to-tray
    // database (key 510); false without the database.
    bool hasCustomAssignments();
    // The database assigns the current form (272 under fit to size, else
    // 260) to the media id.
    bool isAssigned(int16_t id);
    // Walks the printer's media names anew; each string child in turn.
    void startCustomNames();
    bool nextCustomName(RWWString& name);
    // The stored name of the section, as its display string when it is one
    // of the named media.
    void currentName(RWCString& name);
    // Stores the name that the id stands for (the text itself for ids above
    // 11131); in the first section also for the later pages unless they
    // keep their own paper (264).
    int setName(const RWCString& text, int32_t id);
    int changedInEdit();

    // Exact names; anything else, the empty name too, is 11133.
    static int16_t idOfName(const RWCString& name);
    // 11124 to 11131 their names, other ids up to 11131 "Plain", higher ids
    // the text as it is.
    static RWCString nameOfId(int32_t id, const RWCString& text);

private:
    const GFormToTrayDatabase* database();
    bool editingFirstPaper();

    std::unique_ptr<MIterator> m_names;
};
