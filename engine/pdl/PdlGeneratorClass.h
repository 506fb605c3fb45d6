#pragma once
#include "engine/foundation/GVisitor.h"
#include "engine/foundation/MPersistentClass.h"
#include "engine/pdl/GPdlGenerator.h"

#include <cstdint>
#include <memory>

// The class layer every concrete generator derives from, between the
// persistent-class ceremony and the generator's own language. It answers
// sendTo through the generator's hook of the visitor (`Visit`), isEquivalent
// as the generator base's test followed by the generator's stored state
// (Derived::sameStoredState), and the font bookkeeping of the language: a
// new `FontList` and `CodeRemap` each time the fonts start afresh. A made or
// copied generator has them before its own constructor runs.
//
// It adds nothing to the stored form: the generator's fields follow the
// generator base's. The generator's header declares the specialization
// extern and its source instantiates it, where the two font classes are
// complete:
//
//   // GWidgetGenerator.h
//   class GWidgetGenerator : public PdlGeneratorClass<GWidgetGenerator, ClassID::GWidgetGenerator,
//                                &GVisitor::visitWidgetGenerator, GWidgetFontList, GWidgetCodeRemap> {
//       friend PdlGeneratorClass;
//       bool sameStoredState(const GWidgetGenerator& other) const;
//   };
template <class Derived, RWClassID ID, uint16_t (GVisitor::*Visit)(Derived*), class FontList, class CodeRemap>
class PdlGeneratorClass : public MPersistentClass<Derived, GPdlGenerator, ID> {
    using Base = MPersistentClass<Derived, GPdlGenerator, ID>;

public:
    // Same class, equivalent generator parts and the same stored state.
    bool isEquivalent(const MPersistentObject* other) const override;
    // The visitor's hook for this generator.
    [[nodiscard]] uint16_t sendTo(GVisitor* visitor) override;

    // The peripheral's arguments; the fonts are prepared. A generator whose
    // own fields start from their initialisers inherits it.
    PdlGeneratorClass(const RWCString& name, GState* defaultState, GConfiguration* configuration, const int32_t& key,
        const int32_t& addOnListKey, int32_t addOnKind, int32_t addOnMode);

protected:
    PdlGeneratorClass() = default;
    // The generator base's copy; the fonts are prepared afresh.
    PdlGeneratorClass(const PdlGeneratorClass& other);
    PdlGeneratorClass& operator=(const PdlGeneratorClass& other) = default;

    // A new, empty downloaded-font list and code remap table.
    void renewFontBookkeeping() override;
};

template <class Derived, RWClassID ID, uint16_t (GVisitor::*Visit)(Derived*), class FontList, class CodeRemap>
PdlGeneratorClass<Derived, ID, Visit, FontList, CodeRemap>::PdlGeneratorClass(const RWCString& name,
    GState* defaultState, GConfiguration* configuration, const int32_t& key, const int32_t& addOnListKey,
    int32_t addOnKind, int32_t addOnMode)
    : Base(name, defaultState, configuration, key, addOnListKey, addOnKind, addOnMode)
{
    this->prepareFonts();
}

template <class Derived, RWClassID ID, uint16_t (GVisitor::*Visit)(Derived*), class FontList, class CodeRemap>
PdlGeneratorClass<Derived, ID, Visit, FontList, CodeRemap>::PdlGeneratorClass(const PdlGeneratorClass& other)
    : Base(other)
{
    this->prepareFonts();
}

template <class Derived, RWClassID ID, uint16_t (GVisitor::*Visit)(Derived*), class FontList, class CodeRemap>
bool PdlGeneratorClass<Derived, ID, Visit, FontList, CodeRemap>::isEquivalent(const MPersistentObject* other) const
{
    const Derived* generator = this->template equivalentGenerator<Derived>(other);
    return generator != nullptr &&
        (generator == this || static_cast<const Derived&>(*this).sameStoredState(*generator));
}

template <class Derived, RWClassID ID, uint16_t (GVisitor::*Visit)(Derived*), class FontList, class CodeRemap>
uint16_t PdlGeneratorClass<Derived, ID, Visit, FontList, CodeRemap>::sendTo(GVisitor* visitor)
{
    return visitor != nullptr ? (visitor->*Visit)(static_cast<Derived*>(this)) : 0;
}

template <class Derived, RWClassID ID, uint16_t (GVisitor::*Visit)(Derived*), class FontList, class CodeRemap>
void PdlGeneratorClass<Derived, ID, Visit, FontList, CodeRemap>::renewFontBookkeeping()
{
    this->setFontBookkeeping(std::make_unique<FontList>(), std::make_unique<CodeRemap>());
}
