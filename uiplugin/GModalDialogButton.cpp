#include "uiplugin/GModalDialogButton.h"
