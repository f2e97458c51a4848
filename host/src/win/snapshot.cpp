// Pictures of open dialogs: the face, the caption and each shown control as
// a framed box with its text, at 1.5 x 1.625 pixels per dialog unit.

#include "win/snapshot.h"

#include <cmath>

#include "win/gdi.h"
#include "win/wm.h"

namespace hlwin {

namespace {

// Draws dialogs into RGB surfaces in memory, in two steps. CaptureDialog copies the dialog, its
// visible controls and the bitmaps they show; RenderDialog then works from that copy, so it can
// run later and on another thread. It paints the face and caption first and hands the controls to
// DrawControl in child order, where later ones paint over earlier ones. Positions are turned from
// dialog units into pixels, and boxes are given as left, top, right and bottom with the last two
// exclusive.
constexpr double kPxX = 1.5, kPxY = 1.625;
constexpr COLORREF kFace = RGB(212, 208, 200);
constexpr COLORREF kLight = RGB(255, 255, 255);
constexpr COLORREF kShadow = RGB(128, 128, 128);
constexpr COLORREF kDark = RGB(64, 64, 64);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kGreyText = RGB(160, 160, 160);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kSelection = RGB(10, 36, 106);
// In pixels, not dialog units: it is added to the picture's height and shifts the controls down.
constexpr int kCaption = 20;

// Rounds to the nearest pixel, halves away from zero: 5 units are 7.5 pixels and become 8.
int PxX(int du) { return int(std::lround(du * kPxX)); }
int PxY(int du) { return int(std::lround(du * kPxY)); }

std::vector<std::string> Lines(const std::string& text) {
    // Begins with one line, so an empty text still yields one empty line; "a\r\nb" yields "a" and
    // "b".
    std::vector<std::string> out(1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') continue;
        if (text[i] == '\n')
            out.emplace_back();
        else
            out.back() += text[i];
    }
    return out;
}

// The dark edges are painted last and so own the top right and bottom left corners.
void Raised(Surface& s, int l, int t, int r, int b) {
    FillBox(s, l, t, r, t + 1, kLight);
    FillBox(s, l, t, l + 1, b, kLight);
    FillBox(s, l, b - 1, r, b, kDark);
    FillBox(s, r - 1, t, r, b, kDark);
}

void Sunken(Surface& s, int l, int t, int r, int b) {
    FillBox(s, l, t, r, t + 1, kShadow);
    FillBox(s, l, t, l + 1, b, kShadow);
    FillBox(s, l, b - 1, r, b, kLight);
    FillBox(s, r - 1, t, r, b, kLight);
}

// Text lines in a box; align 0 left, 1 centre, 2 right; vertically centred when asked.
void TextIn(Surface& s, const FontSpec& f, const std::string& text, int l, int t, int r, int b, int align,
            bool vcentre, COLORREF colour) {
    const std::vector<std::string> lines = Lines(text);
    // The height comes from a fixed sample with an ascender and a descender, so the line step does
    // not depend on the text.
    const TextMetrics m0 = MeasureText(f, "Ag");
    const int lh = m0.ascent + m0.descent;
    // Two lines of 13 pixels in a box 30 high start 2 pixels below t. Text taller than the box
    // starts above it.
    int y = vcentre ? t + ((b - t) - lh * int(lines.size())) / 2 : t;
    for (const std::string& line : lines) {
        const TextMetrics m = MeasureText(f, line);
        const int x = align == 1 ? l + ((r - l) - m.width) / 2 : align == 2 ? r - m.width : l;
        DrawText(s, f, line, x, y, colour);
        y += lh;
    }
}

void Arrow(Surface& s, int cx, int cy, bool up, COLORREF c) {
    for (int k = 0; k < 4; ++k) {
        // Rows are 1, 3, 5 and 7 pixels wide from the tip. Both directions cover cy - 2 to cy + 1;
        // only the end with the tip differs.
        const int y = up ? cy - 2 + k : cy + 1 - k;
        FillBox(s, cx - k, y, cx + k + 1, y + 1, c);
    }
}

void DrawBitmapCentred(Surface& s, const Surface* src, int l, int t, int r, int b) {
    if (!src || src->width == 0) return;
    // An image larger than the box gets a negative offset and is cropped on both sides.
    const int x0 = l + ((r - l) - src->width) / 2, y0 = t + ((b - t) - src->height) / 2;
    for (int y = 0; y < src->height; ++y) {
        const int dy = y0 + y;
        // Pixels are written straight into s.px below, so rows and columns must be clipped to the
        // surface as well as to the box.
        if (dy < t || dy >= b || dy < 0 || dy >= s.height) continue;
        for (int x = 0; x < src->width; ++x) {
            const int dx = x0 + x;
            if (dx < l || dx >= r || dx < 0 || dx >= s.width) continue;
            const size_t si = size_t(y) * size_t(src->width) + size_t(x);
            const size_t di = (size_t(dy) * size_t(s.width) + size_t(dx)) * 3;
            // A mono source holds one byte per pixel, a colour source three, hence the different
            // indexing.
            if (src->mono) {
                const uint8_t v = src->px[si] ? 255 : 0;
                s.px[di] = s.px[di + 1] = s.px[di + 2] = v;
            } else {
                s.px[di] = src->px[si * 3];
                s.px[di + 1] = src->px[si * 3 + 1];
                s.px[di + 2] = src->px[si * 3 + 2];
            }
        }
    }
}

const Surface* BitmapOf(const DialogPicture& p, HBITMAP h) {
    for (const auto& [handle, bitmap] : p.bitmaps)
        if (handle == h) return &bitmap;
    return nullptr;
}

void DrawControl(Surface& s, const FontSpec& f, const DialogPicture& p, const Window& c, int oy) {
    // Right and bottom add the rounded size to the rounded origin, so controls of equal size get
    // equal pixels wherever they stand.
    const int l = PxX(c.x), t = PxY(c.y) + oy, r = l + PxX(c.cx), b = t + PxY(c.cy);
    const bool on = c.enabled;
    const COLORREF tc = on ? kText : kGreyText;
    switch (c.kind) {
    case Kind::Static:
        // The low two style bits hold the alignment: 1 is centre, 2 is right, the rest is drawn
        // left.
        TextIn(s, f, c.text, l, t, r, b,
               int(c.style & 3) == 2   ? 2
               : int(c.style & 3) == 1 ? 1
                                       : 0,
               false, tc);
        break;
    case Kind::Edit: {
        const bool readOnly = (c.style & ES_READONLY) != 0;
        FillBox(s, l, t, r, b, readOnly || !on ? kFace : kWhite);
        Sunken(s, l, t, r, b);
        TextIn(s, f, c.text, l + 3, t + 2, r - 3, b - 2,
               int(c.style & 3) == 2   ? 2
               : int(c.style & 3) == 1 ? 1
                                       : 0,
               (c.style & ES_MULTILINE) == 0, tc);
        break;
    }
    case Kind::Button:
        FillBox(s, l, t, r, b, kFace);
        Raised(s, l, t, r, b);
        // The default button's frame lies one pixel outside its box.
        if ((c.style & 0xF) == BS_DEFPUSHBUTTON) FrameBox(s, l - 1, t - 1, r + 1, b + 1, kText);
        if (c.image)
            DrawBitmapCentred(s, BitmapOf(p, c.image), l + 2, t + 2, r - 2, b - 2);
        else
            TextIn(s, f, c.text, l + 2, t, r - 2, b, 1, true, tc);
        break;
    case Kind::Check:
    case Kind::Radio: {
        const bool right = (c.style & BS_LEFTTEXT) != 0;
        const int box = 11, by = t + ((b - t) - box) / 2;
        // With BS_LEFTTEXT the box sits at the right edge and the text ends 4 pixels before it.
        const int bl = right ? r - box : l;
        FillBox(s, bl, by, bl + box, by + box, on ? kWhite : kFace);
        Sunken(s, bl, by, bl + box, by + box);
        if (c.check) {
            if (c.kind == Kind::Radio) {
                FillBox(s, bl + 3, by + 3, bl + box - 3, by + box - 3, tc);
            } else {
                // Two strokes of five steps, each 1 pixel wide and 2 high: one falls from column 2
                // to 6, the other rises from column 6 to 10, the last column of the box.
                for (int k = 0; k < 5; ++k) {
                    FillBox(s, bl + 2 + k, by + 4 + k, bl + 3 + k, by + 6 + k, tc);
                    FillBox(s, bl + 6 + k, by + 7 - k, bl + 7 + k, by + 9 - k, tc);
                }
            }
        }
        if (right)
            TextIn(s, f, c.text, l, t, r - box - 4, b, 2, true, tc);
        else
            TextIn(s, f, c.text, l + box + 4, t, r, b, 0, true, tc);
        break;
    }
    case Kind::Group: {
        // An empty caption is measured as "A", so the top line of the frame keeps its place at
        // half the text height.
        const TextMetrics m = MeasureText(f, c.text.empty() ? "A" : c.text);
        const int ly = t + (m.ascent + m.descent) / 2;
        FrameBox(s, l, ly, r, b, kShadow);
        FrameBox(s, l + 1, ly + 1, r + 1, b + 1, kLight);
        if (!c.text.empty()) {
            // Wipes the frame behind the caption, so it must come after the frames and before the
            // text.
            FillBox(s, l + 6, t, l + 10 + m.width, t + m.ascent + m.descent, kFace);
            DrawText(s, f, c.text, l + 8, t, tc);
        }
        break;
    }
    case Kind::Combo: {
        // Only the closed field is drawn, 14 units or 23 pixels high, because a combo box's
        // template height includes its drop-down list.
        const int eb = t + PxY(14);
        FillBox(s, l, t, r, eb, on ? kWhite : kFace);
        Sunken(s, l, t, r, eb);
        FillBox(s, r - 16, t + 2, r - 2, eb - 2, kFace);
        Raised(s, r - 16, t + 2, r - 2, eb - 2);
        Arrow(s, r - 9, (t + eb) / 2, false, tc);
        if (c.selection >= 0 && c.selection < int(c.items.size()))
            TextIn(s, f, c.items[size_t(c.selection)], l + 3, t, r - 18, eb, 0, true, tc);
        break;
    }
    case Kind::List: {
        FillBox(s, l, t, r, b, on ? kWhite : kFace);
        Sunken(s, l, t, r, b);
        const TextMetrics m = MeasureText(f, "Ag");
        const int lh = m.ascent + m.descent;
        for (size_t i = 0; i < c.items.size(); ++i) {
            const int y = t + 2 + int(i) * lh;
            // Only whole rows are drawn: with a box 50 high and rows of 13, three fit and the
            // fourth would end at 54, past the limit of 48.
            if (y + lh > b - 2) break;
            const bool sel = int(i) == c.selection;
            if (sel) FillBox(s, l + 2, y, r - 2, y + lh, kSelection);
            DrawText(s, f, c.items[i], l + 4, y, sel ? kWhite : tc);
        }
        break;
    }
    case Kind::UpDown: {
        const int mid = (t + b) / 2;
        FillBox(s, l, t, r, b, kFace);
        Raised(s, l, t, r, mid);
        Raised(s, l, mid, r, b);
        Arrow(s, (l + r) / 2, (t + mid) / 2, true, tc);
        Arrow(s, (l + r) / 2, (mid + b) / 2, false, tc);
        break;
    }
    default:
        break;
    }
}

}  // namespace

DialogPicture CaptureDialog(const Window& dlg) {
    DialogPicture p;
    p.dlg = dlg;
    for (HWND h : dlg.children) {
        const Window* c = Find(h);
        // Leaves out handles that no longer resolve, hidden controls and child dialogs.
        if (!c || !c->visible || c->kind == Kind::Dialog) continue;
        p.controls.push_back(*c);
        // A bitmap shared by several controls is copied once. One without a surface is not stored,
        // and its button is then drawn without an image.
        if (c->image && !BitmapOf(p, c->image))
            if (const Surface* b = BitmapSurface(c->image)) p.bitmaps.emplace_back(c->image, *b);
    }
    return p;
}

Surface RenderDialog(const Window& dlg) { return RenderDialog(CaptureDialog(dlg)); }

Surface RenderDialog(const DialogPicture& p) {
    const Window& dlg = p.dlg;
    Surface s;
    // WS_CAPTION consists of two bits, so both must be set; a plain non-zero test would also
    // accept a mere border.
    const bool caption = (dlg.style & WS_CAPTION) == WS_CAPTION;
    const int oy = caption ? kCaption : 0;
    // At least one pixel each way, so a dialog of size zero still gives a valid surface.
    s.width = std::max(1, PxX(dlg.cx));
    s.height = std::max(1, PxY(dlg.cy) + oy);
    s.px.assign(size_t(s.width) * size_t(s.height) * 3, 0);
    FillBox(s, 0, 0, s.width, s.height, kFace);
    FontSpec f;
    f.face = dlg.fontFace.empty() ? "MS Sans Serif" : dlg.fontFace;
    // Points are scaled like vertical dialog units: the default of 8 gives 13 pixels.
    f.height = int(std::lround((dlg.fontSize > 0 ? dlg.fontSize : 8) * 1.625));
    if (caption) {
        FillBox(s, 0, 0, s.width, kCaption, kSelection);
        FontSpec cf = f;
        cf.weight = 700;
        // The 40 pixels kept free hold both buttons, the second of which starts 35 from the right
        // edge.
        TextIn(s, cf, dlg.text, 4, 0, s.width - 40, kCaption, 0, true, kWhite);
        int bx = s.width - 18;
        const bool close = dlg.viaOapi ? (dlg.flags & 2) != 0 : (dlg.style & WS_SYSMENU) != 0;
        const bool help = dlg.viaOapi ? (dlg.flags & 4) != 0 : (dlg.exStyle & WS_EX_CONTEXTHELP) != 0;
        // bx moves only after a button is drawn, so a lone help button takes the rightmost place.
        // Each step is 15 for the button and 2 for the gap.
        for (const char* label : {close ? "x" : nullptr, help ? "?" : nullptr}) {
            if (!label) continue;
            FillBox(s, bx, 3, bx + 15, kCaption - 3, kFace);
            Raised(s, bx, 3, bx + 15, kCaption - 3);
            TextIn(s, f, label, bx, 3, bx + 15, kCaption - 3, 1, true, kText);
            bx -= 17;
        }
    }
    for (const Window& c : p.controls) DrawControl(s, f, p, c, oy);
    return s;
}

}  // namespace hlwin
