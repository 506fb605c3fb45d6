#pragma once
#include "engine/device/GMedia.h"
#include "engine/device/GPeripheral.h"
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/graphics/GTransformAttribute.h"

#include <cstdint>

class GJobContext;

// Gives each page the device's own entry for its medium (from the media pool
// of the job's driver), so that pages laid out with other margins honour the
// device's. Margin mode (key 711 = 1) also shrinks the page into the entry's
// margins, balanced left with right and top with bottom; media mode (key
// 713 = 1) only replaces the medium. A custom size takes the margins of the
// pool's custom-size entry (code 0x43E8).
class GEmulateMarginsFilter
    : public MPersistentClass<GEmulateMarginsFilter, GPeripheral, ClassID::GEmulateMarginsFilter> {
public:
    enum Mode : int32_t {
        eMode_Margins = 0,
        eMode_Media = 1
    };

    GEmulateMarginsFilter();
    GEmulateMarginsFilter(
        const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key);
    GEmulateMarginsFilter(const GEmulateMarginsFilter& other) = default;
    GEmulateMarginsFilter& operator=(const GEmulateMarginsFilter& other) = delete;

    [[nodiscard]] MHandle<GCommand> processCommand(const MHandle<GCommand>& command) override;
    void updateState(MPersistentObject*) override { }
    void sendState(const int32_t&) override { }
    int32_t isReady() const override { return 1; }
    // (0, 0) for mode word 3; in margin mode of the job settings the scale
    // of the margins of the medium in `state`; else (1, 1).
    GScaleFactors scaleFactors(MPersistentObject* jobSettings, GState* state, int32_t page, int32_t* mode) override;
    int32_t capabilities() const override { return 42; }

    // Works out the emulated medium and the margin transform for a page
    // medium, once per distinct medium.
    void computeMargins(const GMedia& pageMedia);

    int32_t mode() const { return m_mode; }
    const GTransformAttribute& transform() const { return m_transform; }
    const GMedia& emulatedMedia() const { return m_emulatedMedia; }
    int32_t balanceMargins() const { return m_balanceMargins; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;
    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    void startDocument(GCommand& start);
    void startPage(GCommand& pageStart);
    // The pool's entry for the medium (null when none); the caller owns it.
    GMedia* findEmulated(const GMedia& pageMedia) const;

    int32_t m_mode = eMode_Margins;
    GTransformAttribute m_transform;
    GMedia m_lastPageMedia;
    GMedia m_emulatedMedia;
    int32_t m_balanceMargins = 0;
    GJobContext* m_jobContext = nullptr;  // borrowed for the document
};

extern template class MPersistentClass<GEmulateMarginsFilter, GPeripheral, ClassID::GEmulateMarginsFilter>;
