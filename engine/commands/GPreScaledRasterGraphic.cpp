/*
 * Registers the pre-scaled raster class and instantiates its persistence code, which adds no
 * fields to the raster block's.
 */
#include "engine/commands/GPreScaledRasterGraphic.h"

#include "engine/foundation/MClassRegistration.h"
#include "platform/rw/RWFile.h"
#include "platform/rw/RWvistream.h"
#include "platform/rw/RWvostream.h"

KV_REGISTER_CLASS(GPreScaledRasterGraphic);

template class MPersistentClass<GPreScaledRasterGraphic, GRasterGraphic, ClassID::GPreScaledRasterGraphic>;
