/*
 * Connects dialog pages with the scenario editor and moves values between their fields and
 * numbers. Pages are registered, and their vessel asked for, by WM_USER messages that carry a
 * pointer to a local variable. Field input runs from ReadFieldText through ParseDecimal, and
 * output goes through WriteFieldText, which skips writes that change nothing. StepSpinRow joins
 * both directions for the spin buttons, and PageHelp keeps the strings that a help request points
 * to.
 */
#include "toolkit/page_protocol.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "toolkit/bounded_int.h"
#include "toolkit/module_version.h"

void FillEditorPage(ScenarioEditorPage& page, const char* label, HINSTANCE instance, WORD dialogId,
                    DLGPROC procedure) {
    std::memset(&page, 0, sizeof page);
    if (label != nullptr) {
        // One byte less than the label size is copied, so the zero left by memset ends even a cut
        // label.
        const std::size_t n = strnlen(label, PageLabelSize - 1);
        std::memcpy(page.label, label, n);
    }
    page.instance = instance;
    page.dialogId = dialogId;
    page.procedure = procedure;
}

LRESULT AddEditorPage(HWND editor, const char* label, HINSTANCE instance, WORD dialogId, DLGPROC procedure) {
    // SendMessageA returns only after the message was handled, so this local record lives long
    // enough; its address means nothing afterwards.
    ScenarioEditorPage page;
    FillEditorPage(page, label, instance, dialogId, procedure);
    return SendMessageA(editor, WM_USER, static_cast<WPARAM>(EditorRequest::AddPage),
                        reinterpret_cast<LPARAM>(&page));
}

OBJHANDLE RequestPageVesselHandle(HWND page) {
    // Stays null when the receiver does not fill it in.
    OBJHANDLE handle = nullptr;
    SendMessageA(page, WM_USER, static_cast<WPARAM>(EditorRequest::GetVessel),
                 reinterpret_cast<LPARAM>(&handle));
    return handle;
}

void FormatVersionLine(char (&out)[PageVersionSize]) {
    std::snprintf(out, sizeof out, "ver. %u.%u.%u.%u", static_cast<unsigned>(ModuleVersion[0]),
                  static_cast<unsigned>(ModuleVersion[1]), static_cast<unsigned>(ModuleVersion[2]),
                  static_cast<unsigned>(ModuleVersion[3]));
}

void WritePageVersion(HWND page) {
    char text[PageVersionSize];
    FormatVersionLine(text);
    SetDlgItemTextA(page, PageVersionText, text);
}

void FormatPageTitle(char (&out)[PageTitleSize], const char* vesselName) {
    std::snprintf(out, sizeof out, "%s settings", vesselName != nullptr ? vesselName : "");
}

void WritePageTitle(HWND page, const char* vesselName) {
    char text[PageTitleSize];
    FormatPageTitle(text, vesselName);
    SetDlgItemTextA(page, PageTitleText, text);
}

PageHelp::PageHelp(const char* helpFile) : file_(helpFile != nullptr ? helpFile : "") {
    // Contents: the file's path, "::/", and the file's own name with .hhc for .chm.
    const std::size_t slash = file_.find_last_of("/\\");
    // The folder is split off first, so a dot in a folder name is not taken for the extension:
    // "Html/Foo.chm" gives "Html/Foo.chm::/Foo.hhc".
    std::string name = slash == std::string::npos ? file_ : file_.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    toc_ = file_ + "::/" + name + ".hhc";
    // context_ only points into the strings, so file_ and toc_ must stay unchanged while it is in
    // use.
    context_ = HELPCONTEXT{file_.c_str(), topic_.c_str(), toc_.c_str(), ""};
}

void PageHelp::Open(const char* topic) {
    topic_ = topic != nullptr ? topic : "";
    // The assignment may have moved the string's storage, so the pointer is taken anew before each
    // request.
    context_.topic = topic_.c_str();
    oapiOpenHelp(&context_);
}

void SetFieldLimit(HWND page, int id, int limit) {
    SendDlgItemMessageA(page, id, EM_LIMITTEXT, static_cast<WPARAM>(limit), 0);
}

bool ReadFieldText(HWND page, int id, int maxChars, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return false;
    // Capacity counts the terminator: 8 characters need 9 bytes, cut to the size of out. With
    // maxChars zero or negative no character fits, and the result is an empty text and false.
    std::size_t capacity = maxChars < 0 ? 0 : static_cast<std::size_t>(maxChars) + 1;
    if (capacity > size) capacity = size;
    out[0] = '\0';
    if (capacity < 2) return false;
    GetDlgItemTextA(page, id, out, static_cast<int>(capacity));
    out[capacity - 1] = '\0';
    return out[0] != '\0';
}

// Scans the number by hand and passes only the accepted part to strtod, which by itself would also
// take hexadecimal, "inf" and "nan". "0x10" therefore reads as 0, and so does text without digits.
double ParseDecimal(const char* text) {
    // Only the decimal prefix counts: blanks, sign, digits, fraction, exponent.
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    const char* start = p;
    auto digits = [&p] {
        const char* from = p;
        while (*p >= '0' && *p <= '9') ++p;
        return p != from;
    };
    if (*p == '+' || *p == '-') ++p;
    bool any = digits();
    if (*p == '.') {
        ++p;
        // digits() must stand first: after "12." a true any would short-circuit the test and leave
        // the fraction unread. Both ".5" and "5." count as numbers.
        any = digits() || any;
    }
    if (!any) return 0.0;
    const char* end = p;
    if (*p == 'e' || *p == 'E') {
        const char* mark = p++;
        if (*p == '+' || *p == '-') ++p;
        // An exponent without digits is dropped by going back to its mark, so "2e+" reads as 2.
        end = digits() ? p : mark;
    }
    char number[256];
    std::size_t n = static_cast<std::size_t>(end - start);
    if (n >= sizeof number) n = sizeof number - 1;
    std::memcpy(number, start, n);
    number[n] = '\0';
    // A number too large for a double reads as the largest one, so that the setter's range refuses it.
    const double value = std::strtod(number, nullptr);
    if (std::isinf(value))
        return value > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    return value;
}

// An empty field returns false and leaves value as it was, while text that is no number returns
// true with 0.
bool ReadFieldNumber(HWND page, int id, int maxChars, double& value) {
    char text[256];
    if (!ReadFieldText(page, id, maxChars, text, sizeof text)) return false;
    value = ParseDecimal(text);
    return true;
}

void WriteFieldText(HWND page, int id, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Every write notifies the page, whose handler may refill the field: a text already shown is left alone,
    // so a refill cannot feed itself.
    char shown[sizeof text];
    // An empty field yields length 0 and is therefore written without a comparison.
    if (GetDlgItemTextA(page, id, shown, sizeof shown) > 0 && std::strcmp(shown, text) == 0) return;
    SetDlgItemTextA(page, id, text);
}

void SignalClamped() { MessageBeep(DefaultBeep); }

const NMUPDOWN* SpinNotification(LPARAM lParam) {
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (header == nullptr || header->code != static_cast<UINT>(UDN_DELTAPOS)) return nullptr;
    // The cast holds because NMUPDOWN begins with the NMHDR whose code was just checked.
    return reinterpret_cast<const NMUPDOWN*>(lParam);
}

INT_PTR StepSpinRow(HWND page, const NMUPDOWN& spin, const SpinRow* rows, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const SpinRow& row = rows[i];
        if (static_cast<int>(spin.hdr.idFrom) != row.spin) continue;
        double value = 0;
        // A matching row counts as handled even when its field is empty; nothing is written then.
        if (!ReadFieldNumber(page, row.field, row.chars, value)) return 1;
        // The step is added to the number shown in the field, so digits the format does not show
        // are lost with each step.
        WriteFieldNumber(page, row.field, row.format, value + SpinChange(spin, row.step));
        return 1;
    }
    return 0;
}

void WriteFieldNumber(HWND page, int id, const char* format, double value) {
    // Only the second character is examined, so an integer format has to begin with "%d"; any
    // other format must take a double, as "%.2f" does.
    if (format[1] == 'd')
        WriteFieldText(page, id, "%d", BoundedInt(value));
    else
        WriteFieldText(page, id, format, value);
}
