#include "uiplugin/controls/GModalDialogButton.h"
