#include "uiplugin/controls/GTonerSaveControl.h"

#include "uiplugin/features/GValueFeature.h"
