#pragma once
#include "platform/files/FindFiles.h"
#include "platform/rw/RWWString.h"

#include <cstdint>
#include <vector>

// The files of one folder whose names match a pattern, in the order the
// search answers them.
class GFontFileList {
public:
    GFontFileList() = default;
    // Scans at once.
    GFontFileList(const RWWString& folder, const RWWString& pattern);
    ~GFontFileList();
    GFontFileList(const GFontFileList&) = delete;
    GFontFileList& operator=(const GFontFileList&) = delete;

    void clear();
    // Fills the list from the folder and the pattern; answers the count.
    int scan();
    void setFolder(const RWWString& folder) { m_folder = folder; }
    void setPattern(const RWWString& pattern) { m_pattern = pattern; }
    // A search of folder and pattern together; 1 while a file was found,
    // whose name the find record then holds. findNext closes the search
    // after the last file.
    int findFirst(const RWWString& search);
    int findNext();
    void findClose();

    int count() const { return static_cast<int>(m_names.size()); }
    // The bare name; empty outside the list.
    RWWString nameAt(int index) const;
    // The folder followed by the name.
    RWWString pathAt(int index) const;
    const RWWString& folder() const { return m_folder; }
    const RWWString& pattern() const { return m_pattern; }
    // The low 32 bits of the size of the first file the search finds; 0 when
    // none.
    uint32_t fileSize(const RWWString& search);
    const WIN32_FIND_DATAW& findRecord() const { return m_record; }

private:
    // The folder with a separator at its end.
    RWWString folderPrefix() const;

    std::vector<RWWString> m_names;
    RWWString m_folder;
    RWWString m_pattern;
    WIN32_FIND_DATAW m_record {};
    HANDLE m_search = INVALID_HANDLE_VALUE;
};
