#include "uiplugin/GOption594Control.h"

#include "uiplugin/GValueFeature.h"
