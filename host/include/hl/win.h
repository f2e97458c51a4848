// The Windows subset the modules use (USER32, GDI32, VERSION, KERNEL32), with the values Windows gives
// the constants. Everything runs synchronously on the host's one thread.
#pragma once

#include <cstdint>

#include "hl/types.h"

#define CALLBACK
#define WINAPI

// Handles point to structures that are only declared here, so modules can pass them around but not
// look inside. The separate tags make the compiler reject an HDC where an HWND is wanted.
typedef struct hl_hwnd_t* HWND;
typedef struct hl_hdc_t* HDC;
typedef struct hl_gdiobj_t* HGDIOBJ;
// Bitmaps, fonts, pens and brushes share one type. The result of SelectObject therefore needs no
// cast, but the compiler will not notice a pen passed as a brush.
typedef HGDIOBJ HBITMAP;
typedef HGDIOBJ HFONT;
typedef HGDIOBJ HPEN;
typedef HGDIOBJ HBRUSH;
typedef void* HANDLE;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef DWORD* LPDWORD;
// long has 4 bytes on Windows and 8 on 64-bit Linux, so take the size of RECT, SIZE or BITMAP with
// sizeof and never as a fixed number.
typedef long LONG;
// As wide as a pointer, like LPARAM and LRESULT, so a message can carry an address. Storing one in
// an int or DWORD would cut it on a 64-bit build.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef DWORD COLORREF;

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define LOWORD(l) ((WORD)(((uintptr_t)(l)) & 0xffff))
// Shifts first and masks after, so bits above 31 of a 64-bit value are dropped. For 0x03000005
// this gives 0x0300 (EN_CHANGE) and LOWORD gives control 5.
#define HIWORD(l) ((WORD)((((uintptr_t)(l)) >> 16) & 0xffff))
// Each half is cut to 16 bits before joining, so a negative low part cannot spill into the high
// one: MAKEWPARAM(-1, 2) is 0x0002FFFF.
#define MAKEWPARAM(l, h) ((WPARAM)(((DWORD)(WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define MAKELPARAM(l, h) ((LPARAM)(((DWORD)(WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
// Carries a number in a pointer: 101 becomes address 0x65, which must never be read as text.
// IS_INTRESOURCE recognises it because nothing is set above bit 15; a null pointer passes that
// test too.
#define MAKEINTRESOURCE(i) ((LPCSTR)((uintptr_t)((WORD)(i))))
#define IS_INTRESOURCE(p) ((((uintptr_t)(p)) >> 16) == 0)
// Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Components are cut to a byte and
// not clamped, so 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// By Windows convention right and bottom lie just outside the area, so the width is right - left
// with no 1 added.
struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};

struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
struct NMUPDOWN {
    // Must stay the first member: a WM_NOTIFY handler reads lParam as an NMHDR, checks code, and
    // only then casts the same address to NMUPDOWN.
    NMHDR hdr;
    int iPos;
    int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. Windows rounds it to an even number: 5
    // pixels of 24 bits take 15 bytes and step by 16.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

// Dialog results and standard identifiers.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
// 8 is skipped because Windows uses it for IDCLOSE.
#define IDHELP 9

// Messages.
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_NOTIFY 0x004E
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_USER 0x0400

// Notifications.
#define BN_CLICKED 0
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define CBN_SELCHANGE 1
// Same value as CBN_SELCHANGE, so a WM_COMMAND handler must check the control's identifier as well
// as the notification code.
#define LBN_SELCHANGE 1
// Unsigned on purpose: it wraps to 4294966575, matching the UINT code field of NMHDR in which it
// arrives.
#define UDN_FIRST (0U - 721U)
#define UDN_DELTAPOS (UDN_FIRST - 1)  // -722

// Edit messages.
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5

// Button messages and states.
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define IMAGE_BITMAP 0

// Combo box messages.
#define CB_ERR (-1)
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
// The message carries no buffer size. Ask CB_GETLBTEXTLEN first and allow one more byte for the
// terminating null.
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRINGEXACT 0x0158
#define CB_SETCURSEL 0x014E

// List box messages.
#define LB_ERR (-1)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B

// Window styles the templates and modules use.
#define WS_OVERLAPPED 0x00000000L
// rescomp keeps its own table of these style values for the resource scripts. A value changed here
// must be changed there too, or a template and the code testing it will disagree.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
// Equals WS_BORDER | WS_DLGFRAME, so compare (style & WS_CAPTION) with WS_CAPTION; a plain
// non-zero test also succeeds for a window with only a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_CONTEXTHELP 0x00000400L
#define DS_MODALFRAME 0x80L
#define DS_SETFONT 0x40L
#define DS_3DLOOK 0x0004L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L
#define ES_NUMBER 0x2000L
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
// The low four bits hold a button type, not flags: 9 for a radio button also contains bit 0. Mask
// with 0xF and compare the whole value.
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_AUTORADIOBUTTON 0x00000009L
#define BS_GROUPBOX 0x00000007L
#define BS_LEFTTEXT 0x00000020L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_BITMAP 0x00000080L
#define BS_FLAT 0x00008000L
#define SS_LEFT 0x00000000L
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_BITMAP 0x0000000EL
#define SS_SUNKEN 0x00001000L
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_SORT 0x0100L
#define LBS_NOTIFY 0x0001L
#define LBS_SORT 0x0002L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define UDS_ARROWKEYS 0x0020L
#define UDS_HORZ 0x0040L

// ShowWindow.
#define SW_HIDE 0
#define SW_SHOW 5
#define SW_SHOWNORMAL 1

// Window data.
#define GWLP_USERDATA (-21)
#define DWLP_MSGRESULT 0
// The offset after two 8-byte slots, the message result at 0 and the dialog procedure at 8, as in
// 64-bit Windows.
#define DWLP_USER 16

// Message beeps and boxes.
#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L

// GDI.
#define TRANSPARENT 1
#define OPAQUE 2
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the bit of TA_RIGHT, as TA_BASELINE contains that of TA_BOTTOM, so compare the masked
// field and do not test single bits.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define HOLLOW_BRUSH 5
#define NULL_BRUSH HOLLOW_BRUSH
#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
#define SRCCOPY 0x00CC0020UL
#define SRCPAINT 0x00EE0086UL
// Used with SRCPAINT for a picture with transparent parts: first AND a mask to black out the
// shape, then OR the picture into the hole.
#define SRCAND 0x008800C6UL
#define SRCINVERT 0x00660046UL
#define NOTSRCCOPY 0x00330008UL
#define BLACKNESS 0x00000042UL
#define WHITENESS 0x00FF0062UL
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

// Has all bits set, so compare with it before testing an attribute; otherwise a missing file seems
// to have every attribute.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define MAX_PATH 260

// USER32: windows, dialogs, controls.
OAPIFUNC HWND CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                 DLGPROC lpDialogFunc, LPARAM dwInitParam);
// Modal: returns the value given to EndDialog. A window from CreateDialogParamA is closed with
// DestroyWindow instead.
OAPIFUNC INT_PTR DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                 DLGPROC lpDialogFunc, LPARAM dwInitParam);
OAPIFUNC BOOL EndDialog(HWND hDlg, INT_PTR nResult);
OAPIFUNC BOOL DestroyWindow(HWND hWnd);
OAPIFUNC BOOL IsWindow(HWND hWnd);
OAPIFUNC LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
OAPIFUNC LRESULT SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam);
OAPIFUNC BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
OAPIFUNC HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
OAPIFUNC int GetDlgCtrlID(HWND hWnd);
OAPIFUNC HWND GetParent(HWND hWnd);
// cchMax counts the terminating null, so a 16-byte buffer receives at most 15 characters.
OAPIFUNC UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
OAPIFUNC BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
// Returns 0 both for the text "0" and for text that is no number; only lpTranslated tells them
// apart.
OAPIFUNC UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
OAPIFUNC BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
OAPIFUNC int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
OAPIFUNC int GetWindowTextLengthA(HWND hWnd);
OAPIFUNC BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString);
OAPIFUNC BOOL EnableWindow(HWND hWnd, BOOL bEnable);
OAPIFUNC BOOL IsWindowEnabled(HWND hWnd);
OAPIFUNC BOOL ShowWindow(HWND hWnd, int nCmdShow);
OAPIFUNC BOOL IsWindowVisible(HWND hWnd);
OAPIFUNC HWND SetFocus(HWND hWnd);
OAPIFUNC BOOL SetForegroundWindow(HWND hWnd);
OAPIFUNC BOOL BringWindowToTop(HWND hWnd);
OAPIFUNC LONG_PTR SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
OAPIFUNC LONG_PTR GetWindowLongPtrA(HWND hWnd, int nIndex);
OAPIFUNC BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
OAPIFUNC UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
OAPIFUNC BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton);
OAPIFUNC BOOL MessageBeep(UINT uType);
OAPIFUNC int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
OAPIFUNC BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);

// These macros replace the name everywhere, class members included, so a method called SendMessage
// becomes SendMessageA in each source that includes this header.
#define SendMessage SendMessageA
#define SendDlgItemMessage SendDlgItemMessageA
#define GetDlgItemText GetDlgItemTextA
#define SetDlgItemText SetDlgItemTextA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define CreateDialogParam CreateDialogParamA
#define DialogBoxParam DialogBoxParamA
#define MessageBox MessageBoxA
#define LoadBitmap LoadBitmapA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLongPtr GetWindowLongPtrA

// GDI32: device contexts and objects.
OAPIFUNC int SaveDC(HDC hdc);
OAPIFUNC BOOL RestoreDC(HDC hdc, int nSavedDC);
OAPIFUNC COLORREF GetTextColor(HDC hdc);
OAPIFUNC COLORREF SetTextColor(HDC hdc, COLORREF color);
OAPIFUNC COLORREF GetBkColor(HDC hdc);
OAPIFUNC COLORREF SetBkColor(HDC hdc, COLORREF color);
OAPIFUNC int SetBkMode(HDC hdc, int mode);
OAPIFUNC int GetBkMode(HDC hdc);
OAPIFUNC UINT SetTextAlign(HDC hdc, UINT align);
OAPIFUNC UINT GetTextAlign(HDC hdc);
OAPIFUNC HFONT CreateFontA(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                           DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                           DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality, DWORD iPitchAndFamily,
                           LPCSTR pszFaceName);
OAPIFUNC HPEN CreatePen(int iStyle, int cWidth, COLORREF color);
OAPIFUNC HBRUSH CreateSolidBrush(COLORREF color);
OAPIFUNC HGDIOBJ GetStockObject(int i);
// Returns the object it replaces. Keep it and select it back before deleting your own, since an
// object must not be deleted while a context still uses it.
OAPIFUNC HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
OAPIFUNC BOOL DeleteObject(HGDIOBJ ho);
OAPIFUNC int GetObjectA(HANDLE h, int c, LPVOID pv);
OAPIFUNC BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c);
OAPIFUNC BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, SIZE* psizl);
OAPIFUNC BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
OAPIFUNC int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
OAPIFUNC BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt);
// Stops one pixel short: the end point itself is not drawn, but becomes the start of the next
// line.
OAPIFUNC BOOL LineTo(HDC hdc, int x, int y);
OAPIFUNC HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
OAPIFUNC HDC CreateCompatibleDC(HDC hdc);
// Pass the window's context. A new memory context holds a monochrome bitmap, and one made
// compatible with it would be monochrome too.
OAPIFUNC HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
OAPIFUNC BOOL DeleteDC(HDC hdc);
OAPIFUNC BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
OAPIFUNC BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                         int ySrc, int wSrc, int hSrc, DWORD rop);
OAPIFUNC int SetStretchBltMode(HDC hdc, int mode);

#define TextOut TextOutA
#define CreateFont CreateFontA
#define GetObject GetObjectA
#define GetTextExtentPoint32 GetTextExtentPoint32A

// VERSION and KERNEL32.
OAPIFUNC DWORD GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
OAPIFUNC BOOL GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// The result points into pBlock, so do not free it and do not use it once the block is gone.
OAPIFUNC BOOL VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, UINT* puLen);
OAPIFUNC DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
// Takes no buffer size and knows no floating-point formats; use another function for doubles.
OAPIFUNC int wsprintfA(LPSTR buffer, LPCSTR format, ...);
// iMaxLength includes the terminating null: with 5, "abcdef" is copied as "abcd".
OAPIFUNC LPSTR lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
OAPIFUNC BOOL CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
OAPIFUNC DWORD GetFileAttributesA(LPCSTR lpFileName);

#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
#define GetModuleFileName GetModuleFileNameA
#define wsprintf wsprintfA
#define lstrcpyn lstrcpynA
#define CopyFile CopyFileA
#define GetFileAttributes GetFileAttributesA
