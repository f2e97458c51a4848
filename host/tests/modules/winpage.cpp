// Test module for the Windows stand-in: a vessel with one scenario-editor page
// built on the page protocol (typed values checked and clamped with a beep,
// spin arrows, a check box, a drop-down list, the help request) and a head-up
// display with text, a gauge and a picture drawn through a mask.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hl/hostapi.h"
#include "winres/winpage_ids.h"

namespace {

// Kept from InitModule because secInit needs it to name the module that holds the page's dialog
// resource.
HINSTANCE g_instance = nullptr;
unsigned short g_version[4] = {0, 0, 0, 0};
// Loaded once in InitModule and shared by all vessels of the module; DrawMasked only borrows them.
HBITMAP g_picture = nullptr, g_mask = nullptr;

// Not const, since the help button fills in the topic just before opening it.
HELPCONTEXT g_help = {"html/vessels/WinTest.chm", nullptr, "html/vessels/WinTest.chm::/WinTest.hhc", ""};

// Four characters allow more than the three digits of kValueMax, so an entry such as 9999 can be
// typed and then clamped. Text buffers add one for the terminator.
constexpr int kValueLimit = 4;
constexpr int kValueMin = 10, kValueMax = 500, kValueStep = 5;

// The version resource's ProductVersion, read as the modules read theirs.
void ReadVersion(HINSTANCE h) {
    char path[MAX_PATH];
    // Each failed step returns early and leaves g_version at the zeros InitModule stored.
    if (GetModuleFileNameA(h, path, MAX_PATH) == 0) return;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0) return;
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, handle, size, data.data())) return;
    // Used when the resource has no translation entry: the query then asks for block 000004e4, as
    // 1252 is 4e4 in hexadecimal.
    WORD lang = 0, codePage = 1252;
    void* p = nullptr;
    UINT len = 0;
    // A translation entry is two 16-bit words, language then code page, hence the minimum of 4
    // bytes.
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
        std::memcpy(&lang, p, 2);
        std::memcpy(&codePage, static_cast<char*>(p) + 2, 2);
    }
    char query[256];
    wsprintfA(query, "\\StringFileInfo\\%04x%04x\\%s", lang, codePage, "ProductVersion");
    if (!VerQueryValueA(data.data(), query, &p, &len)) return;
    char text[64];
    // strtok writes into its input, so it works on a copy, cut to 63 characters plus the
    // terminator.
    lstrcpynA(text, static_cast<const char*>(p), 64);
    char* tok = std::strtok(text, ".,");
    for (int i = 0; i < 4 && tok; ++i, tok = std::strtok(nullptr, ".,"))
        g_version[i] = static_cast<unsigned short>(std::atoi(tok));
}

class WinTestVessel : public VESSEL2 {
public:
    WinTestVessel(OBJHANDLE h, int fm) : VESSEL2(h, fm) {}

    // Public because the page procedure and hlWinTestState access these directly. The mode is an
    // index into the page's drop-down list, so 1 is Medium.
    int value = 100;
    bool enabled = false;
    int mode = 1;

    // Clamps to the range; false when it had to.
    bool SetValue(int v) {
        // For example 7 stores 10 and 600 stores 500, both returning false; 500 is kept and
        // returns true.
        value = v < kValueMin ? kValueMin : v > kValueMax ? kValueMax : v;
        return value == v;
    }

    // The parameter hides the member of the same name, so the base class gets the display's mode
    // and not the page's setting.
    bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, HDC hdc) override {
        VESSEL2::clbkDrawHUD(mode, hps, hdc);
        const int saved = SaveDC(hdc);
        HFONT font = CreateFontA(20, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
        HFONT old = static_cast<HFONT>(SelectObject(hdc, font));
        SetBkMode(hdc, TRANSPARENT);
        TextOutA(hdc, 10, 10, "WIN TEST HUD", 12);
        char line[64];
        const int n = std::snprintf(line, sizeof line, "value %d", value);
        TextOutA(hdc, 10, 40, line, n);
        // A gauge: frame with the pen, bar with a half-bright brush.
        Rectangle(hdc, 10, 70, 210, 94);
        HBRUSH bar = CreateSolidBrush(RGB(0, 127, 0));
        // Multiplying first keeps the integer division from giving 0: value 100 gives 19600 / 500
        // = 39, a right edge of 51. The maximum of 500 gives 208, still within the frame.
        RECT r{12, 72, 12 + (196 * value) / kValueMax, 92};
        FillRect(hdc, &r, bar);
        DeleteObject(bar);
        // A blue field under the picture shows where the mask lets the display through.
        HBRUSH field = CreateSolidBrush(RGB(0, 0, 255));
        RECT f{hps->W - 140, 10, hps->W - 12, 106};
        FillRect(hdc, &f, field);
        DeleteObject(field);
        DrawMasked(hdc, hps->W - 140, 10, 128, 96);
        // The font has to be out of the device context before it is deleted. RestoreDC then brings
        // back the background mode and the rest of the saved state.
        SelectObject(hdc, old);
        DeleteObject(font);
        RestoreDC(hdc, saved);
        return true;
    }

private:
    // The picture where the mask is black; the display where it is white.
    void DrawMasked(HDC hdc, int x, int y, int w, int h) {
        HDC pic = CreateCompatibleDC(hdc);
        HDC mask = CreateCompatibleDC(hdc);
        HDC work = CreateCompatibleDC(hdc);
        HGDIOBJ oldPic = SelectObject(pic, g_picture);
        HGDIOBJ oldMask = SelectObject(mask, g_mask);
        // Made compatible with hdc and not with work: a fresh memory context holds a monochrome
        // bitmap, so asking it would give a monochrome copy.
        HBITMAP bmp = CreateCompatibleBitmap(hdc, w, h);
        HGDIOBJ oldWork = SelectObject(work, bmp);
        // When a monochrome mask is copied to a colour context, its 1 bits take the background
        // colour and its 0 bits the text colour. White and black make the AND below keep or clear
        // whole pixels.
        SetBkColor(work, RGB(255, 255, 255));
        SetTextColor(work, RGB(0, 0, 0));
        BitBlt(work, 0, 0, w, h, hdc, x, y, SRCCOPY);
        // XOR, AND, XOR with picture P over display D: a white mask gives (D^P)^P = D, a black one
        // gives 0^P = P. With D = F0 and P = 3C, the first step gives CC; white leads back to F0,
        // black to 3C. The steps run off-screen, so the display gets only the finished result.
        StretchBlt(work, 0, 0, w, h, pic, 0, 0, 64, 48, SRCINVERT);
        StretchBlt(work, 0, 0, w, h, mask, 0, 0, 64, 48, SRCAND);
        StretchBlt(work, 0, 0, w, h, pic, 0, 0, 64, 48, SRCINVERT);
        BitBlt(hdc, x, y, w, h, work, 0, 0, SRCCOPY);
        // The original objects go back first, because a bitmap still selected into a context can't
        // be deleted, and the shared picture and mask must be free for the next frame.
        SelectObject(work, oldWork);
        SelectObject(mask, oldMask);
        SelectObject(pic, oldPic);
        DeleteObject(bmp);
        DeleteDC(work);
        DeleteDC(mask);
        DeleteDC(pic);
    }
};

// Asks the page for its vessel by message; the answer is written through the pointer in h, which
// stays null if nothing answers. The cast holds only for vessels created by this module's ovcInit.
WinTestVessel* PageVessel(HWND page) {
    OBJHANDLE h = nullptr;
    SendMessageA(page, WM_USER, 4, reinterpret_cast<LPARAM>(&h));
    VESSEL* v = h ? oapiGetVesselInterface(h) : nullptr;
    return static_cast<WinTestVessel*>(v);
}

void WriteValue(HWND page, int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", v);
    SetDlgItemTextA(page, IDC_VALUE, buf);
}

INT_PTR PageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_INITDIALOG: {
        VESSEL* iv = oapiGetVesselInterface(reinterpret_cast<OBJHANDLE>(lp));
        auto* v = static_cast<WinTestVessel*>(iv);
        char ver[64];
        wsprintfA(ver, "ver. %u.%u.%u.%u", g_version[0], g_version[1], g_version[2], g_version[3]);
        // Written before the vessel check, so the version shows even on a page without a vessel.
        SetDlgItemTextA(page, IDC_VERSION, ver);
        if (!v) return 0;
        SendDlgItemMessageA(page, IDC_VALUE, EM_LIMITTEXT, kValueLimit, 0);
        WriteValue(page, v->value);
        CheckDlgButton(page, IDC_ENABLE, v->enabled ? BST_CHECKED : BST_UNCHECKED);
        // The order of adding fixes the indices stored in mode: 0 Low, 1 Medium, 2 High. The
        // entries must be there before CB_SETCURSEL can select one.
        for (const char* s : {"Low", "Medium", "High"})
            SendDlgItemMessageA(page, IDC_MODE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageA(page, IDC_MODE, CB_SETCURSEL, WPARAM(v->mode), 0);
        for (const char* s : {"alpha", "beta"})
            SendDlgItemMessageA(page, IDC_ITEMS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        return 0;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wp), code = HIWORD(wp);
        // Handled ahead of the vessel lookup, so help works without a vessel.
        if (id == IDHELP) {
            g_help.topic = "WT_page.htm";
            oapiOpenHelp(&g_help);
            return 1;
        }
        WinTestVessel* v = PageVessel(page);
        if (!v) return 0;
        if (id == IDC_VALUE && code == EN_UPDATE) {
            char text[kValueLimit + 1];
            GetDlgItemTextA(page, IDC_VALUE, text, sizeof text);
            // An empty box keeps the old value, which lets the user clear it before typing a new
            // number.
            if (!text[0]) return 1;
            const int typed = std::atoi(text);
            // With 9999 typed, SetValue stores 500 and returns false, so the box is rewritten.
            // That rewrite can raise EN_UPDATE again; the text then equals the value, and the
            // nested call ends here.
            if (typed != v->value && !v->SetValue(typed)) {
                WriteValue(page, v->value);
                MessageBeep(0xFFFFFFFF);
            }
            return 1;
        }
        if (id == IDC_ENABLE && code == BN_CLICKED) {
            v->enabled = IsDlgButtonChecked(page, IDC_ENABLE) == BST_CHECKED;
            return 1;
        }
        if (id == IDC_MODE && code == CBN_SELCHANGE) {
            v->mode = int(SendDlgItemMessageA(page, IDC_MODE, CB_GETCURSEL, 0, 0));
            return 1;
        }
        return 0;
    }
    case WM_NOTIFY: {
        const auto* nm = reinterpret_cast<const NMUPDOWN*>(lp);
        if (nm->hdr.code != UDN_DELTAPOS || nm->hdr.idFrom != IDC_VALUESPIN) return 0;
        if (!PageVessel(page)) return 0;
        char text[kValueLimit + 1];
        GetDlgItemTextA(page, IDC_VALUE, text, sizeof text);
        if (!text[0]) return 1;
        // A negative delta is the up arrow, so 100 becomes 105. Only the text changes here; the
        // EN_UPDATE it causes stores and clamps the value, so going up from 500 writes 505 and
        // ends at 500 with a beep.
        WriteValue(page, std::atoi(text) + (nm->iDelta < 0 ? kValueStep : -kValueStep));
        return 1;
    }
    default:
        return 0;
    }
}

}  // namespace

DLLCLBK void InitModule(HINSTANCE h) {
    g_instance = h;
    g_version[0] = g_version[1] = g_version[2] = g_version[3] = 0;
    ReadVersion(h);
    g_picture = LoadBitmapA(h, MAKEINTRESOURCE(IDB_PICTURE));
    g_mask = LoadBitmapA(h, MAKEINTRESOURCE(IDB_MASK));
}

DLLCLBK void ExitModule(HINSTANCE) {
    DeleteObject(g_picture);
    DeleteObject(g_mask);
    g_picture = g_mask = nullptr;
}

DLLCLBK VESSEL* ovcInit(OBJHANDLE h, int fm) { return new WinTestVessel(h, fm); }
DLLCLBK void ovcExit(VESSEL* v) { delete static_cast<WinTestVessel*>(v); }

DLLCLBK void secInit(HWND editor) {
    ScenarioEditorPage page{};
    // The page was zero-initialized and the last byte is left alone, so the label stays
    // terminated.
    std::strncpy(page.label, "Test page", sizeof page.label - 1);
    page.instance = g_instance;
    page.dialogId = IDD_PAGE;
    page.procedure = PageProc;
    // SendMessageA returns only after the editor has handled the message, so the local page
    // outlives the call.
    SendMessageA(editor, WM_USER, 2, reinterpret_cast<LPARAM>(&page));
}

// For the tests: the settings of the vessel behind a handle; false for none.
DLLCLBK bool hlWinTestState(OBJHANDLE h, int* value, int* enabled, int* mode) {
    auto* v = static_cast<WinTestVessel*>(oapiGetVesselInterface(h));
    // The outputs are left untouched when there is no vessel.
    if (!v) return false;
    *value = v->value;
    *enabled = v->enabled ? 1 : 0;
    *mode = v->mode;
    return true;
}
