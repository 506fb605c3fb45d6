#pragma once
#include "engine/fonts/GFontInfo.h"
#include "engine/fonts/GFontRendition.h"

#include <cstdint>

class GDownloadedFontRef;
class GFont;

// A generator's list of the fonts it downloaded in the current job, oldest
// first. Each node owns one handle of a download record and keeps copies of
// the information and rendition records of the font it was made for, so that
// later fonts can be matched against it. Each generator supplies the
// matching.
class GDownloadedFontList {
public:
    struct Node {
        Node* next = nullptr;
        GDownloadedFontRef* handle = nullptr;  // owned
        GFontInfo info;
        GFontRendition rendition;
    };

    GDownloadedFontList() = default;
    GDownloadedFontList(const GDownloadedFontList&) = delete;
    GDownloadedFontList& operator=(const GDownloadedFontList&) = delete;
    // Marks every record as no longer new, so that handles left attached to
    // font bodies are seen as stale, then deletes the handles and the nodes.
    virtual ~GDownloadedFontList();

    // The bytes all listed fonts hold in printer memory.
    virtual int32_t totalSize() const;
    // A new handle (the caller owns it) on the record downloaded for a font
    // like `font`, or null. A generator may also attach the record to the
    // font's body.
    virtual GDownloadedFontRef* findMatching(GFont& font) = 0;
    // Appends a node holding `handle`, which the list then owns; a null
    // handle adds nothing.
    virtual void add(const GFontInfo& info, const GFontRendition& rendition, GDownloadedFontRef* handle);
    // Releases the least recently used bitmap or TrueType soft font that
    // still holds printer memory (the earlier node on equal stamps); the node
    // stays. Answers the bytes freed, 0 when no font qualified.
    virtual int32_t evictLeastRecentlyUsed();
    // Releases every listed font; the nodes stay.
    virtual void releaseAll();

    const Node* first() const { return m_head; }

private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
};
