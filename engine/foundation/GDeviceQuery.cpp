/*
 * Ends a query context without freeing the borrowed provider or device.
 */
#include "engine/foundation/GDeviceQuery.h"

GDeviceQuery::~GDeviceQuery() = default;
