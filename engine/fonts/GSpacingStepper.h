#pragma once
#include <cstdint>

// Spreads extra character spacing and extra break spacing over the
// characters of a text, one step per character: each step gives `quantum`,
// and one unit more whenever the running error term drops to 0 or below.
class GSpacingStepper {
public:
    struct Group {
        int16_t quantum = 0;    // what every step gives
        int16_t error = 1;      // the running error term
        int16_t decrement = 0;  // taken from the error at every step
        int16_t remaining = 0;  // steps left
        int16_t reload = 0;     // added to the error when it drops to 0 or below
    };

    // Both groups give nothing.
    GSpacingStepper() = default;
    // With `characterRepeats` non-zero every character step gives exactly the
    // character group's quantum, for ever. With `breakAddsCharacter` 1 a break
    // step adds a character step.
    GSpacingStepper(
        const Group& characterGroup, const Group& breakGroup, int32_t characterRepeats, int32_t breakAddsCharacter);
    virtual ~GSpacingStepper() = default;

    virtual int16_t characterStep();
    virtual int16_t breakStep();
    // One step of `group`: its spacing, 0 once no steps are left.
    virtual int16_t step(Group& group);
    bool isActive() const;

private:
    Group m_break;
    Group m_character;
    int32_t m_characterRepeats = 1;
    int32_t m_breakAddsCharacter = 1;
};
