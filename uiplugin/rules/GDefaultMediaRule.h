#pragma once
#include "uiplugin/rules/GRule.h"

// Keeps a specific paper source and a specific media type from being chosen
// together: of a source other than 19 (automatic) with a media type other
// than "Plain", the one the user did not just change goes back to its
// default. It checks the first paper and the alternate paper alike.
class GDefaultMediaRule : public GRule {
public:
    using GRule::GRule;

    void apply(const KeyList& changed, int force) override;
};
