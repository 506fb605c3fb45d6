#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/foundation/GRect.h"
#include "engine/graphics/GGraphicAttribute.h"

#include <cstdint>

// Limits where drawing marks the page. The four kinds of clip share this
// base and one family, so a state keeps one clip per key.
//
// clipRule: 0 even-odd, 1 nonzero winding, 2 not set.
// clipRegion: 0 keep marks inside the clip, 1 keep them outside, 2 not set.
class GClip : public MPersistentClass<GClip, GGraphicAttribute, ClassID::GClip> {
public:
    enum Rule : int32_t {
        eRule_EvenOdd = 0,
        eRule_Winding = 1,
        eRule_NotSet = 2
    };
    enum Region : int32_t {
        eRegion_Interior = 0,
        eRegion_Exterior = 1,
        eRegion_NotSet = 2
    };

    GClip() = default;
    GClip(int32_t clipRegion, int32_t clipRule, const int32_t& key)
        : MPersistentClass(key), m_clipRule(clipRule), m_clipRegion(clipRegion)
    { }
    GClip(const GClip& other) = default;
    GClip& operator=(const GClip& other) = default;

    RWClassID classID() const override { return ClassID::GClip; }
    // Equal keys and modes; classes are compared by each concrete clip.
    bool isEquivalent(const MPersistentObject* other) const override;

    // Fills `box` and answers 1, or answers 0 when the clip has no
    // rectangle of its own (then `box` is left as it was).
    virtual int32_t boundingBox(GRect& box) const = 0;

    int32_t clipRegion() const { return m_clipRegion; }
    int32_t clipRule() const { return m_clipRule; }
    int32_t setClipRegion(int32_t region) { return m_clipRegion = region; }
    int32_t setClipRule(int32_t rule) { return m_clipRule = rule; }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    int32_t m_clipRule = eRule_NotSet;
    int32_t m_clipRegion = eRegion_NotSet;
};

extern template class MPersistentClass<GClip, GGraphicAttribute, ClassID::GClip>;
