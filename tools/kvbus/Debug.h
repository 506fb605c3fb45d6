#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// kvbus debug [--png FILE] [killall | showall | hideall | COMMAND...]
// What the words after the options ask: a command word alone (any case), or
// menu commands, numbers 1 to 65535.
struct DebugRequest {
    std::string word;
    std::vector<uint32_t> commands;
};

// Empty for words that are neither.
std::optional<DebugRequest> readDebugWords(const std::vector<std::string>& words);

// A command word closes, shows or hides a debug window open in another
// process of the state root and returns at once. Otherwise the bus's debug
// window runs in this process: the menu commands are chosen from its menu
// bar in order, as a user would; then its log is printed and a picture of
// the window written to `picture`, and the window is closed. Without
// commands the window stays until it is closed from elsewhere (kvbus debug
// killall), and its log is printed then. 0 when every command could be
// chosen and the picture written.
int runDebug(const DebugRequest& request, const std::string& picture);
