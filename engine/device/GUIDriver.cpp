/*
 * Gives a driver without a job context, which answers itself as the UI driver.
 */
#include "engine/device/GUIDriver.h"

GUIDriver::~GUIDriver() = default;

GJobContext* GUIDriver::jobContext() { return nullptr; }

GUIDriver* GUIDriver::uiDriver() { return this; }

void GUIDriver::invalidate(const GServerKey* key) { GDriver::invalidate(key); }

void GUIDriver::dropJobResources() { }
