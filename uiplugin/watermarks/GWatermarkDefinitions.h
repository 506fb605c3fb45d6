#pragma once
#include "platform/rw/RWCString.h"
#include "platform/rw/RWWString.h"
#include "uiplugin/features/GFeature.h"

#include <cstdint>

class GAttribute;
class GAttributeComposite;
class GWatermarkEditState;

// The watermark editor's view of the list of watermark definitions (key 378
// of the settings): the four defaults made for an empty list, the working
// copy that the editor shows and changes, saving it under a unique name,
// deleting and selecting by name, and the limit of the list. Every instance
// of one sheet shares one edit state, which it finds through the sheet's
// record table.
class GWatermarkDefinitions : public GFeature {
public:
    explicit GWatermarkDefinitions(GSheetModel* model);
    ~GWatermarkDefinitions() override;

    // Finds the sheet's edit state or makes it, and counts this instance.
    void attachEditState();
    // The template and three named definitions, in that order, when the list
    // has no entry; their face and character set follow the code page of the
    // resource library's first translation.
    void createDefaults();
    // The defaults, then the working copy from the selected definition (the
    // template when none is selected, which also clears a name that no
    // definition carries): 1.
    int reset();
    // Stores the working copy under its name (states 1, 2 and 4; a modified
    // definition replaces the one it came from) and selects it: 1; the state
    // in states 0 and 3; 0 without a name.
    int save();
    // Removes the selected definition in states 3 and 4; then no definition
    // is selected.
    void deleteSelected();
    // Stores the name as the selection; the none label or an empty name mean
    // no watermark (mode 2), another name turns mode 2 into every page.
    void selectName(const RWWString& name);
    // The first definition of that exact name; null when there is none.
    GAttributeComposite* findDefinition(const RWCString& name);
    void beginIteration();
    // The name of the next definition; false at the end or at an entry
    // without a name.
    bool nextName(RWWString& name);
    // The working copy's text, made unique with string 11072 and a number
    // from 2 on; empty without text. A modified definition whose text is
    // unchanged keeps its name.
    void uniqueName(RWWString& name);
    // Whether the list (with an unsaved new definition) holds as many
    // entries as the limit; shows or hides the editor's limit indicator.
    int limitReached();
    int16_t editState() const;
    // States 0 to 4; others are ignored.
    void setEditState(int16_t state);

    void selectedName(RWWString& name);
    void workingName(RWWString& name);
    void workingText(RWWString& text);
    void workingFace(RWWString& face);
    int16_t workingCharSet();
    int16_t workingSize();
    int16_t workingAngleMode();
    int16_t workingAngle();
    // The editor's item ids of the stored style, shade and colour.
    int16_t styleId();
    int16_t shadeId();
    int16_t colourId();

    void setText(const RWWString& text);
    // The unique name of the working copy's text.
    void setName();
    void setFaceName(const RWWString& face);
    void setCharSet(int16_t value);
    int setSize(int16_t value);
    void setAngleMode(int16_t value);
    void setAngle(int16_t value);
    void setStyle(int16_t id);
    void setShade(int16_t id);
    void setColour(int16_t id);

    bool colourCapable();
    int16_t sizeMinimum();
    int16_t sizeMaximum();
    // Whether the selection or an attribute of the working copy changed in
    // the current edit.
    bool anyChanged();
    bool selectedNameChanged();
    bool workingNameChanged();
    bool listChanged();
    // The sheet may not change settings.
    bool readOnly();
    GAttributeComposite* watermarkList();
    // The working copy; null before the first reset.
    GAttributeComposite* working() const;

    // The stored value of an item id and back.
    static int16_t styleOfId(int16_t id);
    static int16_t idOfStyle(int16_t style);
    static int16_t shadeOfId(int16_t id);
    static int16_t idOfShade(int16_t shade);
    static int16_t idOfColour(int16_t red, int16_t green, int16_t blue);

private:
    void replaceWorkingString(int32_t key, const RWCString& text, bool report);
    // Sets a value of the working copy when it has one: whether it had.
    bool setWorkingValue(int32_t key, int16_t value);
    int16_t workingValue(int32_t key, int16_t fallback);
    void reportWorking(const GAttribute* attribute);
    void modified();
    void recordList();

    GWatermarkEditState* m_state = nullptr;
    uint32_t m_record = 0;
};
