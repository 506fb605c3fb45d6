/*
 * Lists a folder's matching files by running one search to its end and copying each name out of
 * the shared find record. The search handle and the record belong to the object, so only one
 * search can be open at a time and starting another ends the first.
 */
#include "uiplugin/fonts/GFontFileList.h"

GFontFileList::GFontFileList(const RWWString& folder, const RWWString& pattern) : m_folder(folder), m_pattern(pattern)
{
    (void)scan();
}

GFontFileList::~GFontFileList() { findClose(); }

void GFontFileList::clear() { m_names.clear(); }

RWWString GFontFileList::folderPrefix() const
{
    // "/fonts" becomes "/fonts/", while a folder already ending in either kind of slash stays as
    // it is.
    std::u16string folder = m_folder.str();
    if (folder.empty() || (folder.back() != u'/' && folder.back() != u'\\')) folder.push_back(u'/');
    return RWWString(std::move(folder));
}

int GFontFileList::scan()
{
    // Emptied first, so that a repeated scan does not list names twice.
    clear();
    std::u16string search = folderPrefix().str();
    search += m_pattern.str();
    for (int found = findFirst(RWWString(search)); found; found = findNext())
        m_names.emplace_back(m_record.cFileName);
    return count();
}

int GFontFileList::findFirst(const RWWString& search)
{
    findClose();
    m_record = {};
    m_search = FindFirstFileW(search.data(), &m_record);
    return m_search != INVALID_HANDLE_VALUE ? 1 : 0;
}

int GFontFileList::findNext()
{
    if (m_search == INVALID_HANDLE_VALUE) return 0;
    if (FindNextFileW(m_search, &m_record)) return 1;
    findClose();
    return 0;
}

void GFontFileList::findClose()
{
    // The handle is reset after closing, which lets findNext(), fileSize() and the destructor call
    // this in any order without closing twice.
    if (m_search != INVALID_HANDLE_VALUE) FindClose(m_search);
    m_search = INVALID_HANDLE_VALUE;
}

RWWString GFontFileList::nameAt(int index) const
{
    return index >= 0 && index < count() ? m_names[static_cast<size_t>(index)] : RWWString();
}

RWWString GFontFileList::pathAt(int index) const
{
    if (index < 0 || index >= count()) return RWWString();
    std::u16string path = folderPrefix().str();
    path += m_names[static_cast<size_t>(index)].str();
    return RWWString(std::move(path));
}

uint32_t GFontFileList::fileSize(const RWWString& search)
{
    const uint32_t size = findFirst(search) ? m_record.nFileSizeLow : 0;
    findClose();
    return size;
}
