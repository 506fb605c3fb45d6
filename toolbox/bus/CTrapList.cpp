#include "toolbox/bus/CTrapList.h"

// Registrations are made through the trap operations of the context; with no
// receiver registered an announcement reaches nobody and succeeds.
int CTrapList::DeliverClass1(int, const EventRecord*) { return 1; }

int CTrapList::DeliverClass1024(int, const EventRecord*) { return 1; }
