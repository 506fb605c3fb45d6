/*
 * Gives the key class's virtual destructor its one definition.
 */
#include "engine/foundation/GIntKey.h"

GIntKey::~GIntKey() = default;
