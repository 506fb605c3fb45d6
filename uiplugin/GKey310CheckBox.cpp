#include "uiplugin/GKey310CheckBox.h"

#include "uiplugin/GValueFeature.h"
