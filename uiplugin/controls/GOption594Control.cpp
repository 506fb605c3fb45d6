#include "uiplugin/controls/GOption594Control.h"

#include "uiplugin/features/GValueFeature.h"
