// What passes between a module's scenario-editor pages and the host's editor,
// and the conventions all pages share: version and title lines, help requests,
// typed values, spin arrows, and finding the edited vessel.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "hl/hostapi.h"

// Codes in the wParam of WM_USER messages between a page and the editor.
enum class EditorRequest : WPARAM {
    AddPage = 2,    // to the editor window; lParam points to a ScenarioEditorPage
    GetVessel = 4,  // to a page window; lParam points to a vessel handle the editor fills
};

// Controls every page template carries.
constexpr int PageDoneButton = 1003;
constexpr int PageVersionText = 1004;
constexpr int PageTitleText = 1005;

constexpr std::size_t PageLabelSize = sizeof(ScenarioEditorPage::label);  // 31 characters and the terminator
constexpr std::size_t PageTitleSize = 128;                                // at most 127 characters
constexpr std::size_t PageVersionSize = 64;                               // at most 63 characters

constexpr UINT DefaultBeep = 0xFFFFFFFF;

// Help files and page topics of the family.
namespace helpfiles {
inline constexpr char Talvek[] = "html/vessels/TALVEKproject.chm";
inline constexpr char TalvekPageTopic[] = "TP_cfg2.htm";
inline constexpr char TalvekControlsTopic[] = "TP_cd.htm";
inline constexpr char Stowmaster[] = "Html/Vessels/Stowmaster.chm";
inline constexpr char StowmasterPageTopic[] = "SWuser_conf.htm";
inline constexpr char Haulcraft[] = "html/vessels/Haulcraft.chm";
inline constexpr char HaulcraftPageTopic[] = "HC_conf.htm";
inline constexpr char Zor2[] = "html/vessels/Zor2.chm";
inline constexpr char Zor2PageTopic[] = "Zor2_core_conf.htm";
inline constexpr char Lumora[] = "html/vessels/Lumora.chm";
inline constexpr char LumoraPageTopic[] = "LU_conf.htm";
}  // namespace helpfiles

// Fills a page record (label cut to 31 characters, the rest of the field zero)
// and sends the AddPage request to the editor. The record lives for the call only.
void FillEditorPage(ScenarioEditorPage& page, const char* label, HINSTANCE instance, WORD dialogId,
                    DLGPROC procedure);
LRESULT AddEditorPage(HWND editor, const char* label, HINSTANCE instance, WORD dialogId, DLGPROC procedure);

// Asks the editor which vessel the page edits; none when it does not answer.
OBJHANDLE RequestPageVesselHandle(HWND page);

// "ver. %u.%u.%u.%u" of ModuleVersion, at most 63 characters; written into control 1004.
void FormatVersionLine(char (&out)[PageVersionSize]);
void WritePageVersion(HWND page);
// "%s settings" with the vessel's name, at most 127 characters; written into control 1005.
void FormatPageTitle(char (&out)[PageTitleSize], const char* vesselName);
void WritePageTitle(HWND page, const char* vesselName);

// A module's one help record; the topic is filled in just before each request.
class PageHelp {
public:
    explicit PageHelp(const char* helpFile);
    PageHelp(const PageHelp&) = delete;
    PageHelp& operator=(const PageHelp&) = delete;
    // Opens the help file at the topic; a failure is not reported.
    void Open(const char* topic);
    const HELPCONTEXT& context() const { return context_; }
    const char* contents() const { return toc_.c_str(); }

private:
    std::string file_;
    std::string topic_;
    std::string toc_;  // "<file>::/<name>.hhc"
    HELPCONTEXT context_;
};

// Typed values and spin arrows.
// Sets the edit's text limit (EM_LIMITTEXT).
void SetFieldLimit(HWND page, int id, int limit);
// Reads at most maxChars characters of the edit; false when it is empty. The number is
// converted as decimal, leading blanks skipped, stopping at the first character that
// does not belong to a number.
bool ReadFieldNumber(HWND page, int id, int maxChars, double& value);
// The decimal number at the start of the text (blanks skipped); 0 when there is none.
double ParseDecimal(const char* text);
// Reads the text (at most maxChars characters); false when empty.
bool ReadFieldText(HWND page, int id, int maxChars, char* out, std::size_t size);
// Writes a formatted text into a control, cut to the formatting buffer of 256 bytes.
void WriteFieldText(HWND page, int id, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Writes a number in the field's format; "%d" writes it as a bounded whole number.
void WriteFieldNumber(HWND page, int id, const char* format, double value);
// After a setter had to clamp: the caller rewrote the field; this sounds the default beep.
void SignalClamped();
// The UDN_DELTAPOS record of a WM_NOTIFY, or none for other notifications.
const NMUPDOWN* SpinNotification(LPARAM lParam);
// The change of one arrow press: a negative delta adds the step.
inline double SpinChange(const NMUPDOWN& spin, double step) { return spin.iDelta < 0 ? step : -step; }
// A page's spin arrows in a table: per arrow its field, step, characters read and format.
struct SpinRow {
    int spin;
    int field;
    double step;
    int chars;
    const char* format;  // "%d" writes the moved number as a bounded whole number
};
// One arrow press of a row's spin moves its field's number by the step; 1 when the spin is one of the
// rows (an empty field stays as it is), else 0.
INT_PTR StepSpinRow(HWND page, const NMUPDOWN& spin, const SpinRow* rows, std::size_t count);
template <std::size_t N>
INT_PTR StepSpinRow(HWND page, const NMUPDOWN& spin, const SpinRow (&rows)[N]) {
    return StepSpinRow(page, spin, rows, N);
}

inline bool IsBoxChecked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED; }

// Marks the page whose fields WM_INITDIALOG is filling, for as long as the guard lives: the page's own
// writes raise EN_UPDATE, which must not read the freshly formatted (rounded) texts back into the vessel.
// Each page procedure keeps its own marker and skips EN_UPDATE while it names the page.
class FillGuard {
public:
    FillGuard(HWND& filling, HWND page) : filling_(filling), previous_(filling) { filling = page; }
    ~FillGuard() { filling_ = previous_; }
    FillGuard(const FillGuard&) = delete;
    FillGuard& operator=(const FillGuard&) = delete;

private:
    HWND& filling_;
    HWND previous_;
};

// The vessel objects that this module's ovcInit created. A page converts a vessel
// interface to the module's class only through this set, so a vessel of another
// module never passes as one of ours. In the module:
//   static ModuleVesselSet<MyVessel> vessels;
//   ovcInit: return vessels.Add(new MyVessel(hvessel, flightmodel));
//   ovcExit: delete vessels.Remove(vessel);
//   page:    MyVessel* v = GetPageVessel(hPage, vessels); if (!v) return 0;
template <class T>
class ModuleVesselSet {
    static_assert(std::is_base_of_v<VESSEL, T>, "module vessel classes derive from VESSEL");

public:
    // In ovcInit, for the new object.
    T* Add(T* vessel) {
        if (vessel != nullptr && Find(vessel) == nullptr)
            entries_.emplace_back(static_cast<VESSEL*>(vessel), vessel);
        return vessel;
    }
    // In ovcExit: takes the interface out and gives back the module's object (none when it is not ours).
    T* Remove(VESSEL* iface) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == iface) {
                T* object = it->second;
                entries_.erase(it);
                return object;
            }
        }
        return nullptr;
    }
    // The module's object whose host interface this is, or none.
    T* Find(const VESSEL* iface) const {
        if (iface == nullptr) return nullptr;
        for (const auto& entry : entries_)
            if (entry.first == iface) return entry.second;
        return nullptr;
    }
    // The module's object for a vessel handle, or none.
    T* FindHandle(OBJHANDLE handle) const { return handle ? Find(oapiGetVesselInterface(handle)) : nullptr; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<std::pair<VESSEL*, T*>> entries_;
};

// The module's vessel object the page edits, asked anew from the editor; none when the
// editor does not answer or the vessel is not one of this module's.
template <class T>
T* GetPageVessel(HWND page, const ModuleVesselSet<T>& own) {
    return own.FindHandle(RequestPageVesselHandle(page));
}

// The module's vessel object for the lParam of a page's WM_INITDIALOG, or none.
template <class T>
T* GetInitDialogVessel(LPARAM lParam, const ModuleVesselSet<T>& own) {
    return own.FindHandle(reinterpret_cast<OBJHANDLE>(lParam));
}

// The messages of a module's settings page: WM_INITDIALOG fills the page for one of the module's vessels
// under the page's FillGuard, WM_COMMAND goes to command, and a spin arrow goes to spin while the page
// edits one of the module's vessels.
template <class T, class Fill, class Command, class Spin>
INT_PTR SettingsPageMessage(const ModuleVesselSet<T>& own, HWND& filling, Fill fill, Command command,
                            Spin spin, HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        T* vessel = GetInitDialogVessel(lParam, own);
        if (!vessel) return 0;
        FillGuard guard(filling, page);
        fill(page, vessel);
        return 0;
    }
    case WM_COMMAND:
        return command(page, wParam);
    case WM_NOTIFY: {
        const NMUPDOWN* arrow = SpinNotification(lParam);
        if (!arrow || !GetPageVessel(page, own)) return 0;
        return spin(page, *arrow);
    }
    default:
        return 0;
    }
}
