/*
 * Gives the interface driver its fixed answers: itself as UI driver, no job context, invalidation
 * passed to the base, feature queries through the generator.
 */
#include "engine/driver/GUIDriver.h"

#include "engine/pdl/GPdlGenerator.h"

GUIDriver::~GUIDriver() = default;

GJobContext* GUIDriver::jobContext() { return nullptr; }

GUIDriver* GUIDriver::uiDriver() { return this; }

void GUIDriver::invalidate(const GServerKey* key) { GDriver::invalidate(key); }

void GUIDriver::dropJobResources() { }

bool GUIDriver::generatorQuery(const RWCString& text) const
{
    const GPdlGenerator* found = generator();
    return found != nullptr && found->hasBang(text);
}
