// Dialog boxes made from the library's dialog resources, and their controls:
// static texts, push buttons, check boxes, radio buttons, group boxes,
// owner-drawn buttons, the edit field, the rich edit field, drop-down lists
// and up-down controls, declared with their Windows names and values.
// Implemented in Dialog.cc, DialogControls.cc and RichEdit.cc.
//
// A dialog resource (type RT_DIALOG) is a text of one line per item:
//   dialog X Y WIDTH HEIGHT "Title"
//   control ID CLASS "Text" X Y WIDTH HEIGHT [style words]
// in dialog units (a unit is a quarter of the base width of 6 pixels
// across and an eighth of the base height of 13 pixels down).  CLASS is
// static, pushbutton, defpushbutton, autocheckbox, autoradiobutton,
// groupbox, ownerdrawbutton, edit, combobox (a drop-down list), updown or a
// registered class name such as RichEdit20A; the style
// words are group, tabstop, disabled, border and autohscroll.
#pragma once

#include <functional>

#include "platform/windows/WinUser.h"

typedef intptr_t INT_PTR;
typedef INT_PTR(__stdcall *DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define RT_DIALOG MAKEINTRESOURCEA(5)
#define IDOK 1
#define IDCANCEL 2

// Control styles.
#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_AUTOCHECKBOX 0x0003L
#define BS_GROUPBOX 0x0007L
#define BS_AUTORADIOBUTTON 0x0009L
#define BS_OWNERDRAW 0x000BL
#define BS_TYPEMASK 0x000FL
#define ES_AUTOHSCROLL 0x0080L

// Button messages and states.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BN_CLICKED 0

// What a control wants of the dialog keys (WM_GETDLGCODE's answer).
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Edit fields: the selection from wParam to lParam (characters; -1 as the
// end is the text's end, -1 as the start removes the selection), and
// EM_GETSEL's answer MAKELONG(start, end).
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1

// Edit notifications (in the high word of WM_COMMAND's wParam).
#define EN_SETFOCUS 0x0100
#define EN_CHANGE 0x0300

// Rich edit: the text as UTF-16 (code page 1200) or 8-bit text, and the
// event mask that lets EN_CHANGE through.
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_GETTEXTEX (WM_USER + 94)
#define EM_GETTEXTLENGTHEX (WM_USER + 95)
#define EM_SETTEXTEX (WM_USER + 97)
#define ENM_CHANGE 0x00000001
#define ST_DEFAULT 0
#define ST_SELECTION 2
#define GT_DEFAULT 0
#define GT_RAWTEXT 4
#define CP_UNICODE 1200

struct SETTEXTEX {
  DWORD flags;
  UINT codepage;
};

struct GETTEXTEX {
  DWORD cb;  // bytes of the buffer
  DWORD flags;
  UINT codepage;
  LPCSTR lpDefaultChar;
  BOOL *lpUsedDefChar;
};

// Drop-down lists (class "COMBOBOX"): a list of item texts and a selection
// (-1 for none); WM_GETTEXT gives the selected item's text.  CB_SETCURSEL
// sends no notification; a choice made by the user sends CBN_SELCHANGE.
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)
#define CB_ADDSTRING 0x0143
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETCURSEL 0x014E
#define CBN_SELCHANGE 1

// Up-down controls (class "msctls_updown32"): a range and a position.
#define UPDOWN_CLASSA "msctls_updown32"
#define UDM_SETRANGE (WM_USER + 101)  // lParam: MAKELONG(upper, lower)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)

// Owner-drawn buttons: each paint sends WM_DRAWITEM to the parent with the
// control's id in wParam and a DRAWITEMSTRUCT in lParam.
#define WM_DRAWITEM 0x002B
#define ODT_BUTTON 4
#define ODA_DRAWENTIRE 0x0001
#define ODS_DISABLED 0x0004

struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC hDC;
  RECT rcItem;
  UINT_PTR itemData;
};

// The message a dialog procedure gets once its controls exist: wParam the
// control that gets the focus, lParam the caller's value.
// (WM_INITDIALOG is in WinUser.h.)

// Makes the dialog of the resource with the owner disabled, runs its message
// loop until EndDialog and returns EndDialog's result; -1 when the resource
// is missing or malformed, or the dialog could not be made.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
// Makes the dialog without a loop of its own; null on failure.
HWND CreateDialogParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc,
                        LPARAM param);
// Ends a modal dialog with the result (its loop returns it), or destroys a
// modeless one.
BOOL EndDialog(HWND dialog, INT_PTR result);
// Takes the dialog's keys from a message of the thread's loop: Return
// clicks the focused push button or else the default one, Escape sends
// IDCANCEL, Tab and Shift+Tab move the focus through the tab stops, the
// arrows move it inside a group (checking a radio button), and a letter
// underlined with "&" (with Alt, or alone where the focus takes no
// characters) clicks or focuses its control.  What a control wants for
// itself it answers to WM_GETDLGCODE.  TRUE when the message was for the
// dialog (and is dispatched here).
BOOL IsDialogMessageA(HWND dialog, MSG *msg);

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
UINT GetDlgItemInt(HWND dialog, int id, BOOL *translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Whether a script answers modal dialogs (platformSetModalDialogHook, a test
// hook in platform/testing/PlatformTesting.h).
bool platformHasModalDialogHook();

// Registers the control classes (done by the dialog calls on first use);
// the rich edit field's class "RichEdit20A" with them.
void platformRegisterDialogClasses();
void platformRegisterRichEditClass();
// The drop-down list and up-down classes.
void platformRegisterListControlClasses();
// The modal dialog open over a top-level window (its owner is that window
// or inside it; a dialog opened from that dialog is over both); null when
// there is none.  A display gives such a window's keys and activation to
// the dialog.
HWND platformModalDialogOver(HWND topLevel);
// The control made just before this one in its dialog (an up-down
// control's buddy field), or null.
HWND platformDialogBuddyOf(HWND control);
// Paints an owner-drawn button: WM_DRAWITEM to its parent.
LRESULT platformPaintOwnerDrawButton(HWND button);
