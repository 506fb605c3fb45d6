/*
 * Lets the base class set up the window first and only then runs the start callback, so the
 * transfer meets a finished dialog.
 */
#include "toolbox/app/CDownloadDialog.h"

#include <utility>

CDownloadDialog::CDownloadDialog(HWND parent, std::function<void(HWND)> started, HMODULE module)
    : CToolboxDialog(module, kTemplate, parent), m_started(std::move(started))
{ }

INT_PTR CDownloadDialog::OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam)
{
    INT_PTR result = CToolboxDialog::OnInitDialog(window, wParam, lParam);
    if (m_started) m_started(window);
    return result;
}
