#pragma once
// What a stand-in UI plug-in of the tests records of the calls it gets; a
// test reads it through the plug-in's StandInJournalOf entry.
#include <cstdint>

struct StandInCall {
    char entry;          // 'V' version, 'I' initialize, 'D' destroy, 'C' config to settings, 'S' settings to config
    uint16_t pageIndex;  // UI_INITIALIZE's index word
    bool withPages;      // UI_INITIALIZE: the context had its page records
    bool ownData;        // the context held this plug-in's own object (or none before it made one)
};

struct StandInJournal {
    static constexpr int kMaxCalls = 32;
    int calls = 0;
    StandInCall call[kMaxCalls] {};
    int hookCalls = 0;  // messages the page passed to the host's page hook
};

using PFNSTANDINJOURNAL = StandInJournal* (*)();
