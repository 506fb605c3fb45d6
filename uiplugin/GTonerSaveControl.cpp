#include "uiplugin/GTonerSaveControl.h"

#include "uiplugin/GValueFeature.h"
