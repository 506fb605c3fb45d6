#pragma once
#include "engine/foundation/ClassIDs.h"
#include "engine/graphics/GClip.h"

#include <memory>

class GCommand;

// Clips to a path graphic (class 603), which the clip owns. The path is
// held through its command base: the clip copies, compares, stores and
// deletes it only through the operations every persistent command has.
class GClipToPath : public MPersistentClass<GClipToPath, GClip, ClassID::GClipToPath> {
public:
    GClipToPath();
    // Takes ownership of the path, which may be null.
    GClipToPath(GCommand* path, int32_t clipRegion, int32_t clipRule, const int32_t& key);
    // The copy has its own copy of the path.
    GClipToPath(const GClipToPath& other);
    GClipToPath& operator=(const GClipToPath& other);
    ~GClipToPath() override;

    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;
    // Same class, the clip part, and both paths absent or both present and
    // equivalent.
    bool isEquivalent(const MPersistentObject* other) const override;
    // The path's box, answering 1; 0 without a path.
    int32_t boundingBox(GRect& box) const override;

    // The path, still owned by the clip; null for none.
    GCommand* path() const { return m_path.get(); }

    static uint32_t version() { return 1; }

private:
    friend MPersistentClass;

    template <class Sink>
    void saveFields(Sink& sink) const;
    template <class Source>
    void restoreFields(Source& source);

    std::unique_ptr<GCommand> m_path;
};

extern template class MPersistentClass<GClipToPath, GClip, ClassID::GClipToPath>;
