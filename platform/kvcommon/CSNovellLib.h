#pragma once

// The Novell client, which this host does not have: it is never usable and
// no port is a Novell queue.
class CSNovellLib {
public:
    int InitNovell() { return 0; }
    int IsNovellQueue(const char*) { return 0; }
};
