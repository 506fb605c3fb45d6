/*
 * Hands out spacing one step at a time with an integer error term, so that a remainder is spread
 * over the steps without fractions. A break step may use up a character step too.
 */
#include "engine/fonts/GSpacingStepper.h"

namespace {

bool gives(const GSpacingStepper::Group& group)
{
    return group.remaining != 0 && (group.quantum != 0 || group.decrement != 0);
}

}  // namespace

GSpacingStepper::GSpacingStepper(
    const Group& characterGroup, const Group& breakGroup, int32_t characterRepeats, int32_t breakAddsCharacter)
    : m_break(breakGroup),
      m_character(characterGroup),
      m_characterRepeats(characterRepeats),
      m_breakAddsCharacter(breakAddsCharacter)
{
    // Error 1 with decrement 0 never drops to 0, so no extra unit is given; characterStep then
    // puts back the one step it uses.
    if (m_characterRepeats != 0) {
        m_character.error = 1;
        m_character.decrement = 0;
        m_character.remaining = 1;
        m_character.reload = 1;
    }
}

int16_t GSpacingStepper::characterStep()
{
    const int16_t spacing = step(m_character);
    if (m_characterRepeats != 0) ++m_character.remaining;
    return spacing;
}

int16_t GSpacingStepper::breakStep()
{
    const int16_t spacing = step(m_break);
    return m_breakAddsCharacter == 1 ? static_cast<int16_t>(spacing + characterStep()) : spacing;
}

int16_t GSpacingStepper::step(Group& group)
{
    if (group.remaining == 0) return 0;
    int16_t spacing = group.quantum;
    group.error = static_cast<int16_t>(group.error - group.decrement);
    // Quantum 2, error 3, decrement 2 and reload 5 give 2, 3, 2, 3.
    if (group.error <= 0) {
        group.error = static_cast<int16_t>(group.error + group.reload);
        ++spacing;
    }
    --group.remaining;
    return spacing;
}

bool GSpacingStepper::isActive() const { return gives(m_character) || gives(m_break); }
