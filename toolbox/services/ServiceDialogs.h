#pragma once
#include "platform/ui/WinUser.h"
#include "toolbox/services/RawJobs.h"
#include "toolbox/services/SvcApi.h"

#include <cstdint>
#include <vector>

// The modal dialogs of the printer service procedures: one class family over
// the services library's own templates, and one process-wide set that keeps
// an object per dialog kind from its first message until the library goes.
namespace kv::svc {

// The record every dialog's parameter points at, or begins with: the dialog
// writes its window here at initialisation.
struct ServiceDialogRecord {
    HWND window = nullptr;
};

// The parameter of the text dialog (hardware information and communication
// test result).
struct TextDialogParam {
    const char* message;
    const char* title;
    ServiceDialogRecord* result;
};

// The parameter of the Printer Services dialog.
struct PrinterServicesParam {
    ServiceDialogRecord record;
    const char* printerName;
};

// The parameter of the self-test dialog: its title, text and Print button
// texts, as strings of the toolbox resource library.
struct SelfTestParam {
    ServiceDialogRecord record;
    UINT title, text, button;
};

// Where a w by h bitmap goes in a W by H item: unscaled and centred when
// both margins are at least 3 pixels, else scaled down by a whole percentage
// and centred. Empty (draw nothing) for a bitmap without pixels or an item
// too small for a positive scale.
struct PictureFit {
    int x = 0, y = 0, width = 0, height = 0;
    bool Draws() const { return width > 0 && height > 0; }
};
KVSVC_API PictureFit FitPicture(int itemWidth, int itemHeight, int bitmapWidth, int bitmapHeight);

enum DialogKind : int {
    eDialog_AlignStart,
    eDialog_AlignSelect,
    eDialog_AlignCheck,
    eDialog_Clean1,
    eDialog_Clean2,
    eDialog_Clean3,
    eDialog_CleanDone,
    eDialog_Text,  // hardware information and communication test result share it
    eDialog_SelfTest,
    eDialog_CalibrateStart,
    eDialog_CalibrateChoice,
    eDialog_PrinterServices,
    eDialog_KindCount,
};

class CServiceDialog {
public:
    // pictureId: the bitmap of control 3504 (0 for none); both lists end at
    // their first 0.
    CServiceDialog(int pictureId, const uint16_t* fontList, const uint16_t* endList);
    virtual ~CServiceDialog();
    CServiceDialog(const CServiceDialog&) = delete;
    CServiceDialog& operator=(const CServiceDialog&) = delete;

    virtual INT_PTR OnInitDialog(HWND window, LPARAM parameter);
    virtual INT_PTR Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual int OnCommand(HWND window, int commandId, LPARAM lParam, int notification);
    virtual HBRUSH OnCtlColor(HDC dc);
    virtual int OnDrawItem(const DRAWITEMSTRUCT* item);
    virtual int OnSysCommand(HWND window, WPARAM command);
    virtual void EndDialog(HWND window, int result);

    int PictureId() const { return m_pictureId; }
    void SetPictureId(int pictureId) { m_pictureId = pictureId; }

protected:
    // Sets the normal-weight font (made once per object) on the font list.
    void SetNormalFont(HWND window);
    // Draws the bitmap with the red of 128 made the button face, at the
    // item's corner or fitted into it.
    static void DrawPicture(HBITMAP bitmap, const DRAWITEMSTRUCT* item, bool fitted);

    HFONT m_font = nullptr;
    ServiceDialogRecord* m_result = nullptr;
    int m_pictureId;
    HBITMAP m_picture = nullptr;
    HBITMAP m_banner = nullptr;
    std::vector<uint16_t> m_fontList;
    std::vector<uint16_t> m_endList;
};

class CTextDialog : public CServiceDialog {
public:
    using CServiceDialog::CServiceDialog;
    INT_PTR OnInitDialog(HWND window, LPARAM parameter) override;
};

// The five pattern groups of the alignment page; Continue (3507) and the
// close box act only once each group has a choice.
class CAlignSelectDialog : public CServiceDialog {
public:
    using CServiceDialog::CServiceDialog;
    INT_PTR OnInitDialog(HWND window, LPARAM parameter) override;
    int OnCommand(HWND window, int commandId, LPARAM lParam, int notification) override;
    int OnSysCommand(HWND window, WPARAM command) override;

private:
    bool AllChosen() const;
};

class CSelfTestDialog : public CServiceDialog {
public:
    using CServiceDialog::CServiceDialog;
    INT_PTR OnInitDialog(HWND window, LPARAM parameter) override;
};

class CCalibrateDialog : public CServiceDialog {
public:
    using CServiceDialog::CServiceDialog;
    int OnCommand(HWND window, int commandId, LPARAM lParam, int notification) override;
    int OnDrawItem(const DRAWITEMSTRUCT* item) override;

private:
    int m_choice = 0;
};

class CPrinterServicesDialog : public CServiceDialog {
public:
    using CServiceDialog::CServiceDialog;
    INT_PTR OnInitDialog(HWND window, LPARAM parameter) override;
    int OnCommand(HWND window, int commandId, LPARAM lParam, int notification) override;

private:
    char m_printer[256] = {};
    char m_port[256] = {};
};

// The dialog procedure of a kind: makes the kind's object on the first
// message when its slot is empty, then hands every message to it.
KVSVC_API DLGPROC ServiceDialogProc(DialogKind kind);
// Drops the kind's object, so the next run makes a fresh one.
void ResetServiceDialog(DialogKind kind);
// A fresh object of the kind, showing the picture.
void PrepareServiceDialog(DialogKind kind, int pictureId);
// The picture of the kind's current object; 0 without one.
KVSVC_API int ServiceDialogPicture(DialogKind kind);
// The process-wide button-face brush of the dialogs' backgrounds.
HBRUSH ServiceDialogBrush();

// Runs the services library's dialog template modally. The template id and
// the result are 16-bit values: a missing template shows nothing and answers
// -1. A parent that is a window is redrawn afterwards.
KVSVC_API int16_t RunServiceDialog(HWND parent, uint16_t templateId, DLGPROC procedure, LPARAM parameter);

}  // namespace kv::svc
