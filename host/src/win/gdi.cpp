// GDI stand-in: device contexts over RGB or monochrome images, fonts, pens,
// brushes and bitmaps, text through FreeType, blits with raster operations,
// a record of every call while a head-up display is drawn, and PNG output.

#include "win/gdi.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <condition_variable>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "runtime/paths.h"
#include "runtime/registry.h"
#include "win/bmp.h"
#include "win/resources.h"
#include "win/restable.h"
#include "win/wm.h"

#ifndef HL_DEJAVU_DIR
// Directory that FaceFor joins with a slash and a file name such as DejaVuSans.ttf. A build that
// keeps the fonts elsewhere defines it beforehand.
#define HL_DEJAVU_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace hlwin {

namespace {

// The order matters: DeleteObject uses the value as an index into its own table of names, so a new
// kind needs an entry there at the same place, and a slot in SelectObject.
enum class ObjType { Font, Pen, Brush, Bitmap };

struct Obj {
    ObjType type = ObjType::Brush;
    bool stock = false;
    FontSpec font;
    int penStyle = PS_SOLID;
    int penWidth = 1;
    COLORREF colour = 0;
    bool hollow = false;
    Surface bmp;
    std::vector<uint8_t> encoded;  // a resource bitmap not decoded yet: its file, decoded at first use
    std::string module;            // resource bitmaps: module and identifier
    int resId = 0;
    // Blit treats a source context that still holds this bitmap as having nothing to draw.
    bool defaultBitmap = false;  // the 1 x 1 bitmap a memory context starts with
    // States kept by SaveDC count too: a font selected in one context that has been saved twice
    // stands at 3. DeleteObject refuses while this is above zero, so code that copies or drops a
    // DcState must keep the count in step.
    int selected = 0;            // in how many contexts it is selected now
};

// Everything that SaveDC keeps and RestoreDC brings back. The pixels are not part of it, so what
// was drawn between the two calls stays. Copying this struct does not touch the selection counts
// of the four handles; the code making the copy has to do that.
struct DcState {
    COLORREF text = 0, bk = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT align = 0;
    HGDIOBJ font = nullptr, pen = nullptr, brush = nullptr, bitmap = nullptr;
    POINT pos{0, 0};
    int stretchMode = BLACKONWHITE;
};

// A display context draws on its own image, and a memory context draws on the bitmap selected in
// st. SurfaceOf hides this difference from the drawing calls.
struct Dc {
    bool display = false;
    std::string name;
    Surface image;  // the display context's own image
    DcState st;
    std::vector<DcState> saved;
};

// The two maps own the objects and contexts. A handle is a key and not an address, so a deleted or
// made-up handle is simply not found, and the API functions answer it with their failure value.
std::map<uintptr_t, std::unique_ptr<Obj>> g_objs;
std::map<uintptr_t, std::unique_ptr<Dc>> g_dcs;
uintptr_t g_nextObj = 0x20000000;  // never reused
uintptr_t g_nextDc = 0x30000000;
// Stock objects by index, filled by GetStockObject as they are asked for. The handles stay good
// over ResetGdi because that keeps stock objects.
std::map<int, HGDIOBJ> g_stock;
HGDIOBJ g_hudFont = nullptr, g_hudPen = nullptr, g_defaultBitmap = nullptr, g_systemFont = nullptr;

// True just while DrawVesselHud runs the vessel's callback. Drawing into memory contexts during
// that time is recorded as well as drawing on the display.
bool g_recording = false;
std::vector<hl::HostWorld::DrawCall> g_calls;
// Numbers the memory contexts for their names. DrawVesselHud sets it back to 0, so the first one a
// callback creates is called mem1 in each drawing and the recorded lines can be compared between
// drawings.
int g_memDcCount = 0;

// Null for a handle that is not in the map. The pointer stays good while other objects are added
// or erased, since the map holds the object through a unique_ptr, but it dies when this object is
// deleted.
Obj* O(HGDIOBJ h) {
    auto it = g_objs.find(reinterpret_cast<uintptr_t>(h));
    return it == g_objs.end() ? nullptr : it->second.get();
}

Dc* D(HDC h) {
    auto it = g_dcs.find(reinterpret_cast<uintptr_t>(h));
    return it == g_dcs.end() ? nullptr : it->second.get();
}

HGDIOBJ NewObj(Obj o) {
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(g_nextObj++);
    g_objs[reinterpret_cast<uintptr_t>(h)] = std::make_unique<Obj>(std::move(o));
    return h;
}

// The stock flag makes DeleteObject report success without erasing, keeps the object over ResetGdi
// and leaves it out of LiveObjectCount.
HGDIOBJ Stock(Obj o) {
    o.stock = true;
    return NewObj(std::move(o));
}

// The HUD font doubles as the mark that this work is done, so the body runs once. GetStockObject
// calls this function, so it must build its objects through Stock and not through GetStockObject.
void EnsureStock() {
    if (g_hudFont) return;
    Obj f;
    f.type = ObjType::Font;
    f.font = FontSpec{"Arial", 20, 400, false, 0};
    g_hudFont = Stock(f);
    f.font = FontSpec{"MS Sans Serif", 13, 400, false, 0};
    g_systemFont = Stock(f);
    Obj p;
    p.type = ObjType::Pen;
    p.colour = RGB(0, 255, 0);
    g_hudPen = Stock(p);
    Obj b;
    b.type = ObjType::Bitmap;
    b.bmp.width = b.bmp.height = 1;
    b.bmp.mono = true;
    b.bmp.px = {0};
    b.defaultBitmap = true;
    g_defaultBitmap = Stock(b);
}

// A COLORREF keeps red in its lowest byte, so the channels are taken out one by one: RGB(255, 0,
// 0) is the number 0x0000FF and prints as #FF0000.
std::string Hex(COLORREF c) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

void Record(hl::HostWorld::DrawCall c) {
    if (g_recording) g_calls.push_back(std::move(c));
}

// The pixels of a bitmap, decoded now if it is a resource bitmap nobody has drawn yet.
Surface& Pixels(Obj& o) {
    // A non-empty file is the mark for "not decoded yet". Width, height and mono were set from the
    // header when the bitmap was loaded and are not changed here.
    if (!o.encoded.empty()) {
        hlbmp::Image img;
        const std::string err = hlbmp::Decode(o.encoded.data(), o.encoded.size(), img);
        if (err.empty()) {
            o.bmp.px = img.mono ? std::move(img.bits) : std::move(img.rgb);
        } else {
            // The fault is reported, and the bitmap becomes all zeros at the size its header gave,
            // one byte per pixel for monochrome and three for colour, so that drawing code can
            // still index it.
            hl::Fault("bad-resource", "bitmap " + o.module + ":" + std::to_string(o.resId) + ": " + err);
            o.bmp.px.assign(size_t(o.bmp.width) * size_t(o.bmp.height) * (o.bmp.mono ? 1 : 3), 0);
        }
        // Emptying the file ends the undecoded state, also after a failure, so that a broken
        // bitmap is reported once and not at each use.
        o.encoded.clear();
        o.encoded.shrink_to_fit();
    }
    return o.bmp;
}

// Null when a memory context's bitmap handle is not found. Asking for the surface decodes a
// resource bitmap as a side effect, even when the caller needs just its size.
Surface* SurfaceOf(Dc& dc) {
    if (dc.display) return &dc.image;
    Obj* b = O(dc.st.bitmap);
    return b ? &Pixels(*b) : nullptr;
}

// The old object's count goes down before the new one's goes up, so selecting the object that is
// already there leaves its count as it was. A null or unknown handle in the slot is skipped.
void Select(Dc& dc, HGDIOBJ& slot, HGDIOBJ h) {
    if (Obj* old = O(slot)) --old->selected;
    slot = h;
    if (Obj* o = O(h)) ++o->selected;
}

// Takes back the four counts but leaves the handles in place. The caller must overwrite or discard
// the state afterwards, or the counts would be taken back twice.
void ReleaseState(DcState& st) {
    for (HGDIOBJ h : {st.font, st.pen, st.brush, st.bitmap})
        if (Obj* o = O(h)) --o->selected;
}

HDC NewDc(bool display) {
    EnsureStock();
    auto dc = std::make_unique<Dc>();
    dc->display = display;
    // The counter moves for memory contexts alone, as the sum belongs to the second branch of the
    // choice.
    dc->name = display ? "hud" : "mem" + std::to_string(++g_memDcCount);
    HDC h = reinterpret_cast<HDC>(g_nextDc++);
    // The reference stays good after the move on the next line, because the map takes over the
    // pointer and the context itself does not move.
    Dc& d = *dc;
    g_dcs[reinterpret_cast<uintptr_t>(h)] = std::move(dc);
    Select(d, d.st.font, g_systemFont);
    Select(d, d.st.pen, GetStockObject(BLACK_PEN));
    Select(d, d.st.brush, GetStockObject(WHITE_BRUSH));
    // A display context keeps a null bitmap handle, since it draws on its own image.
    if (!display) Select(d, d.st.bitmap, g_defaultBitmap);
    return h;
}

// ---- pixels -----------------------------------------------------------------

void Put(Surface& s, int x, int y, COLORREF c) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
    const size_t i = size_t(y) * size_t(s.width) + size_t(x);
    if (s.mono) {
        // A monochrome surface holds 0 or 1 in one byte per pixel. The weights add up to 1000, so
        // the limit is a brightness of 128: pure green gives 255 * 587 = 149685 and sets the
        // pixel, pure red gives 76245 and clears it.
        s.px[i] = (GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114) >= 128000 ? 1 : 0;
    } else {
        s.px[i * 3] = GetRValue(c);
        s.px[i * 3 + 1] = GetGValue(c);
        s.px[i * 3 + 2] = GetBValue(c);
    }
}

void Blend(Surface& s, int x, int y, COLORREF c, int alpha) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height || alpha <= 0) return;
    // A monochrome surface cannot hold a mixture, so coverage of 128 or more sets the pixel and
    // less leaves it alone. Full coverage on a colour surface needs no mixing and goes the same
    // way.
    if (s.mono || alpha >= 255) {
        if (alpha >= 128) Put(s, x, y, c);
        return;
    }
    const size_t i = (size_t(y) * size_t(s.width) + size_t(x)) * 3;
    const int rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
    for (int k = 0; k < 3; ++k)
        s.px[i + k] = uint8_t((rgb[k] * alpha + s.px[i + k] * (255 - alpha) + 127) / 255);
}

// ---- fonts ------------------------------------------------------------------

// A glyph as FreeType loaded it for one face, size and load mode: its advance and, when rendered, its
// coverage. Snapshots draw the same few characters again and again.
struct Glyph {
    // False when the load failed. The entry is kept all the same, so the face is not asked again
    // for that character.
    bool ok = false;
    // In 1/64 pixel, as FreeType gives it; the text functions round it to whole pixels.
    FT_Pos advance = 0;
    int left = 0, top = 0;
    unsigned rows = 0, width = 0;
    int pitch = 0;
    unsigned char mode = 0;
    std::vector<unsigned char> buffer;
};

// Indexed by the text's byte value, so any byte has a slot. A slot is null until GlyphOf first
// needs it.
struct GlyphSet {
    std::array<std::unique_ptr<Glyph>, 256> glyphs;
};

struct FontLib {
    FT_Library lib = nullptr;
    // By file path. A null face stands for a file that could not be opened, and it is kept so that
    // the file is not tried again.
    std::map<std::string, FT_Face> faces;
    // The key holds the load flags because MeasureText loads without rendering and DrawText with
    // it. An entry made for measuring may have no coverage to draw.
    std::map<std::tuple<FT_Face, int, FT_Int32>, GlyphSet> glyphs;
    ~FontLib() {
        // Faces go before the library, since FT_Done_FreeType frees what belongs to the library
        // and a face must not be released after that.
        for (auto& f : faces)
            if (f.second) FT_Done_Face(f.second);
        if (lib) FT_Done_FreeType(lib);
    }
};

// The faces and glyphs are shared by every thread that draws text (the run's thread and the PNG worker's
// drawing jobs): MeasureText and DrawText hold this while they use them.
std::mutex g_fontMutex;

// Called with g_fontMutex held, because the library and both maps are changed without a lock of
// their own. When FreeType does not start, lib stays null and the next call tries again.
FontLib& Fonts() {
    static FontLib f;
    if (!f.lib && FT_Init_FreeType(&f.lib) != 0) f.lib = nullptr;
    return f;
}

bool IsFixedFace(const FontSpec& f) {
    std::string n;
    for (char c : f.face) n += char(std::tolower(static_cast<unsigned char>(c)));
    // Looked for anywhere in the lower-cased name, so "Courier New" matches "courier".
    static const char* const kFixed[] = {"courier",        "mono",     "consolas",
                                         "lucida console", "fixedsys", "terminal"};
    for (const char* k : kFixed)
        if (n.find(k) != std::string::npos) return true;
    // With no match by name, the caller's pitch and family value decides: the two lowest bits hold
    // the pitch and the upper four bits of the byte hold the family.
    return (f.pitchAndFamily & 3) == FIXED_PITCH || (f.pitchAndFamily & 0xF0) == FF_MODERN;
}

// Maps any font request to one of eight DejaVu files: "Courier New" with weight 700 and italic
// gives DejaVuSansMono-BoldOblique.ttf. The pixel size is set on the shared face, so the caller
// must hold g_fontMutex from this call until it has finished with the face's metrics and glyphs.
FT_Face FaceFor(const FontSpec& f, int* size = nullptr) {
    FontLib& lib = Fonts();
    if (!lib.lib) return nullptr;
    const bool bold = f.weight >= 600;
    std::string file = IsFixedFace(f) ? "DejaVuSansMono" : "DejaVuSans";
    if (bold && f.italic)
        file += "-BoldOblique";
    else if (bold)
        file += "-Bold";
    else if (f.italic)
        file += "-Oblique";
    file = std::string(HL_DEJAVU_DIR) + "/" + file + ".ttf";
    auto it = lib.faces.find(file);
    if (it == lib.faces.end()) {
        FT_Face face = nullptr;
        if (FT_New_Face(lib.lib, file.c_str(), 0, &face) != 0) face = nullptr;
        it = lib.faces.emplace(file, face).first;
    }
    FT_Face face = it->second;
    if (!face) return nullptr;
    // A positive height is the cell height (ascent + descent), a negative one
    // the character height, as the platform reads it.
    int em;
    if (f.height < 0) {
        em = -f.height;
    } else {
        const int cell = f.height == 0 ? 16 : f.height;
        // The descender is negative, so the subtraction gives the whole cell in font units. In a
        // face with 2048 units per em and a cell of 2384 units, a height of 20 gives 20 * 2048 /
        // 2384 = 17.2, so 17 pixels.
        em = int(std::lround(double(cell) * face->units_per_EM / double(face->ascender - face->descender)));
    }
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::clamp(em, 1, 1000)));
    // The same clamped value as set on the face, because GlyphOf uses it in its cache key.
    if (size) *size = std::clamp(em, 1, 1000);
    return face;
}

// The glyph of c in the face at the size FaceFor set, loaded once; null when it does not load.
const Glyph* GlyphOf(FT_Face face, int size, FT_Int32 flags, unsigned char c) {
    // The face must be at this size already: the size given here is just part of the key and does
    // not change the face.
    std::unique_ptr<Glyph>& slot = Fonts().glyphs[{face, size, flags}].glyphs[c];
    if (!slot) {
        // The slot is filled before the load is tried, so a character that fails to load stays
        // there with ok false and gives null from then on.
        slot = std::make_unique<Glyph>();
        if (FT_Load_Char(face, c, flags) == 0) {
            const FT_GlyphSlot g = face->glyph;
            const FT_Bitmap& bm = g->bitmap;
            slot->ok = true;
            slot->advance = g->advance.x;
            slot->left = g->bitmap_left;
            slot->top = g->bitmap_top;
            slot->rows = bm.rows;
            slot->width = bm.width;
            slot->pitch = bm.pitch;
            slot->mode = bm.pixel_mode;
            // The coverage is copied because the face has a single glyph slot, which the next load
            // overwrites. Without a usable buffer, as for a blank or a glyph that was not
            // rendered, rows becomes 0 so that DrawText's loop reads nothing.
            if (bm.buffer && bm.pitch > 0)
                slot->buffer.assign(bm.buffer, bm.buffer + size_t(bm.rows) * size_t(bm.pitch));
            else
                slot->rows = 0;
        }
    }
    return slot->ok ? slot.get() : nullptr;
}

}  // namespace

// Without a usable face the default metrics come back.
TextMetrics MeasureText(const FontSpec& font, const std::string& text) {
    TextMetrics m;
    std::lock_guard<std::mutex> lock(g_fontMutex);
    int size = 0;
    FT_Face face = FaceFor(font, &size);
    if (!face) return m;
    // Both values are in 1/64 pixel and are rounded up, so that the cell holds the whole glyph:
    // 912 is 14.25 pixels and gives (912 + 63) >> 6 = 15. FreeType's descender points down as a
    // negative number, hence the sign change for the descent.
    m.ascent = int((face->size->metrics.ascender + 63) >> 6);
    m.descent = int((-face->size->metrics.descender + 63) >> 6);
    for (unsigned char c : text) {
        if (c < 0x20) continue;
        // Rounded glyph by glyph, as DrawText moves its pen. Rounding the sum instead would make
        // widths disagree with the drawn text and shift right-aligned and centred strings.
        if (const Glyph* g = GlyphOf(face, size, FT_LOAD_DEFAULT, c)) m.width += int((g->advance + 32) >> 6);
    }
    return m;
}

// The point x, y is the upper left corner of the text cell; alignment has been worked out by the
// caller. Text that reaches outside the surface is clipped pixel by pixel in Blend.
void DrawText(Surface& s, const FontSpec& font, const std::string& text, int x, int y, COLORREF colour) {
    std::lock_guard<std::mutex> lock(g_fontMutex);
    int size = 0;
    FT_Face face = FaceFor(font, &size);
    if (!face) return;
    // The same rounding as the ascent in MeasureText, so the text sits inside the box that was
    // measured for it.
    const int baseline = y + int((face->size->metrics.ascender + 63) >> 6);
    int penX = x;
    for (unsigned char c : text) {
        // Control characters draw nothing and take no width, exactly as in MeasureText.
        if (c < 0x20) continue;
        const Glyph* g = GlyphOf(face, size, FT_LOAD_RENDER, c);
        if (!g) continue;
        for (unsigned row = 0; row < g->rows; ++row) {
            for (unsigned col = 0; col < g->width; ++col) {
                int a;
                // Monochrome glyphs pack eight pixels in a byte, the leftmost in the highest bit:
                // column 10 is bit 5 of the row's second byte. Other modes are read as one
                // coverage byte per pixel.
                if (g->mode == FT_PIXEL_MODE_MONO)
                    a = (g->buffer[row * unsigned(g->pitch) + col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
                else
                    a = g->buffer[row * unsigned(g->pitch) + col];
                // The glyph's top counts upward from the baseline while rows count downward: with
                // the baseline at 20 and a top of 12 the first row lands on 8.
                Blend(s, penX + g->left + int(col), baseline - g->top + int(row), colour, a);
            }
        }
        penX += int((g->advance + 32) >> 6);
    }
}

// The right and bottom edges are not part of the box. It is clipped to the surface first, and a
// box that is empty or reversed after that draws nothing, which keeps the sizes below positive.
void FillBox(Surface& s, int l, int t, int r, int b, COLORREF colour) {
    l = std::max(l, 0);
    t = std::max(t, 0);
    r = std::min(r, s.width);
    b = std::min(b, s.height);
    if (l >= r || t >= b) return;
    if (s.mono) {
        const uint8_t v =
            (GetRValue(colour) * 299 + GetGValue(colour) * 587 + GetBValue(colour) * 114) >= 128000;
        // One byte per pixel makes a row a plain memset; the value is 0 or 1 by the same
        // brightness rule as in Put.
        for (int y = t; y < b; ++y)
            std::memset(s.px.data() + size_t(y) * size_t(s.width) + size_t(l), v, size_t(r - l));
        return;
    }
    // The first row pixel by pixel, the others copies of it.
    const size_t rowBytes = size_t(r - l) * 3;
    uint8_t* first = s.px.data() + (size_t(t) * size_t(s.width) + size_t(l)) * 3;
    for (size_t i = 0; i < rowBytes; i += 3) {
        first[i] = GetRValue(colour);
        first[i + 1] = GetGValue(colour);
        first[i + 2] = GetBValue(colour);
    }
    for (int y = t + 1; y < b; ++y)
        std::memcpy(s.px.data() + (size_t(y) * size_t(s.width) + size_t(l)) * 3, first, rowBytes);
}

// A frame one pixel wide, drawn inside the box since r and b are exclusive. Rectangle nests
// several of these for a wider pen, and the test for an empty box ends the nesting when the pen is
// wider than the box can hold.
void FrameBox(Surface& s, int l, int t, int r, int b, COLORREF colour) {
    if (r <= l || b <= t) return;
    FillBox(s, l, t, r, t + 1, colour);
    FillBox(s, l, b - 1, r, b, colour);
    FillBox(s, l, t, l + 1, b, colour);
    FillBox(s, r - 1, t, r, b, colour);
}

namespace {

// Highest byte first, as PNG stores its numbers and check values: 256 becomes 00 00 01 00.
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// One band of rows as the image data holds them (a filter byte 0, then the row's RGB bytes), compressed
// on its own as raw deflate data at the fastest level. A band that is not the last ends on a byte
// boundary with an empty block, so that the next band's data can follow it; the last one ends the stream.
struct Band {
    // The rows from y0 up to but not including y1.
    int y0 = 0, y1 = 0;
    bool last = false;
    bool ok = false;
    // Adler-32 starts at 1, not at 0. The check covers this band alone; WritePng combines it with
    // the others using rawSize.
    uint32_t adler = 1;
    size_t rawSize = 0;
    std::vector<uint8_t> out;

    // Reads the surface and writes just this band's own fields, which is what lets bands run on
    // several threads without a lock. The surface must not change meanwhile.
    void run(const Surface& s) {
        z_stream z{};
        // The negative window size asks zlib for raw data without header and check value. WritePng
        // writes these once around all bands.
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
        const size_t rowBytes = size_t(s.width) * 3;
        rawSize = (rowBytes + 1) * size_t(y1 - y0);
        out.resize(deflateBound(&z, uLong(rawSize)) + 64);
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        // The byte at 0 is the filter byte and stays 0; the pixels are written from index 1 on.
        std::vector<uint8_t> row(rowBytes + 1, 0);
        ok = true;
        // Passes one piece of input to zlib and returns when it has been taken in and flushed as
        // asked, or false on a stream error.
        auto feed = [&](const uint8_t* p, size_t n, int flush) {
            z.next_in = const_cast<Bytef*>(p);
            z.avail_in = uInt(n);
            for (;;) {
                if (z.avail_out == 0) {
                    const size_t used = out.size();
                    out.resize(used * 2);
                    // The resize may move the buffer, so zlib's output pointer is set again, just
                    // behind the bytes already written.
                    z.next_out = out.data() + used;
                    z.avail_out = uInt(out.size() - used);
                }
                const int rc = deflate(&z, flush);
                if (rc == Z_STREAM_ERROR) return false;
                // Finishing is complete when zlib says the stream has ended. For the other modes,
                // an output buffer that is exactly full may mean that more is waiting, so the loop
                // goes on until there is room left over.
                if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0))
                    return true;
            }
        };
        for (int y = y0; y < y1 && ok; ++y) {
            if (s.mono) {
                const uint8_t* src = s.px.data() + size_t(y) * size_t(s.width);
                for (int x = 0; x < s.width; ++x) {
                    const uint8_t v = src[x] ? 255 : 0;
                    row[1 + size_t(x) * 3] = row[2 + size_t(x) * 3] = row[3 + size_t(x) * 3] = v;
                }
            } else {
                std::memcpy(row.data() + 1, s.px.data() + size_t(y) * rowBytes, rowBytes);
            }
            // The check value covers the uncompressed row with its filter byte, so it is taken
            // before the row is compressed.
            adler = uint32_t(adler32(adler, row.data(), uInt(row.size())));
            const bool end = y + 1 == y1;
            ok = feed(row.data(), row.size(), end ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH);
        }
        // With no rows the loop above has flushed nothing, so the band is closed here.
        if (y0 == y1) ok = feed(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH);
        // Cuts the buffer to the bytes zlib wrote; WritePng relies on its size for the length of
        // the image data.
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
    }
};

}  // namespace

bool WritePng(const Surface& s, const std::string& path, int threads) {
    if (s.width <= 0 || s.height <= 0) return false;
    // Rows unfiltered at the fastest level: the snapshots are flat colour fields and text, which compress
    // small that way at a fraction of the time the filter search and the default level take. A large image
    // may be cut in bands of rows compressed side by side, their data joined into one stream.
    const size_t pixels = size_t(s.width) * size_t(s.height);
    int n = std::clamp(threads, 1, 8);
    // Starting threads for a small image is not worth it. The limit is 262144 pixels: a 500 x 500
    // image stays in one band, a 512 x 512 one may be cut.
    if (pixels < (size_t(1) << 18)) n = 1;
    // No more bands than rows, so that each band has at least one.
    n = std::min(n, s.height);
    std::vector<Band> bands(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        // Each band starts where the one before ends: 10 rows in 3 bands give the limits 0, 3, 6
        // and 10. The product is taken in 64 bits so that it cannot overflow for a tall image.
        bands[size_t(k)].y0 = int(int64_t(s.height) * k / n);
        bands[size_t(k)].y1 = int(int64_t(s.height) * (k + 1) / n);
        bands[size_t(k)].last = k + 1 == n;
    }
    {
        std::vector<std::thread> helpers;
        // With the room taken beforehand, adding a thread does not make the vector grow while
        // others are running.
        helpers.reserve(bands.size());
        for (size_t k = 1; k < bands.size(); ++k) {
            try {
                helpers.emplace_back([&s, &b = bands[k]] { b.run(s); });
            } catch (const std::system_error&) {
                bands[k].run(s);  // no thread to be had: this band here, the same data
            }
        }
        // The calling thread does the first band itself, then waits for the helpers; bands and s
        // are used by reference, so nothing may go on before the joins.
        bands[0].run(s);
        for (std::thread& t : helpers) t.join();
    }
    uint32_t adler = 1;
    size_t data = 2 + 4;  // the stream's header and check value
    for (const Band& b : bands) {
        if (!b.ok) return false;
        // The order of the bands matters here, as the combined value stands for their rows one
        // after the other.
        adler = uint32_t(adler32_combine(adler, b.adler, z_off_t(b.rawSize)));
        data += b.out.size();
    }
    // PNG limits a chunk's length to 2^31 - 1 bytes, and all the image data goes into a single
    // chunk.
    if (data > 0x7FFFFFFFu) return false;
    // A new file put in place once whole, so that a failed write leaves no cut picture.
    hl::NewFile file;
    if (!file.open(path)) return false;
    auto put = [&](const void* p, size_t len) { file.write(static_cast<const char*>(p), len); };
    // A chunk of the given data pieces, its length and check value around them.
    auto chunk = [&](const char* type, std::initializer_list<std::pair<const uint8_t*, size_t>> pieces) {
        // The length counts the data alone, while the check value covers the four letters of the
        // type and the data but not the length.
        size_t len = 0;
        for (const auto& pc : pieces) len += pc.second;
        uint8_t head[8];
        Put32(head, uint32_t(len));
        std::memcpy(head + 4, type, 4);
        put(head, 8);
        uLong crc = crc32(0, head + 4, 4);
        for (const auto& pc : pieces) {
            put(pc.first, pc.second);
            crc = crc32(crc, pc.first, uInt(pc.second));
        }
        uint8_t tail[4];
        Put32(tail, uint32_t(crc));
        put(tail, 4);
    };
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put(kSignature, 8);
    uint8_t ihdr[13];
    Put32(ihdr, uint32_t(s.width));
    Put32(ihdr + 4, uint32_t(s.height));
    ihdr[8] = 8;   // bits per sample
    ihdr[9] = 2;   // RGB
    ihdr[10] = 0;  // deflate
    ihdr[11] = 0;  // the five row filters
    ihdr[12] = 0;  // not interlaced
    chunk("IHDR", {{ihdr, sizeof ihdr}});
    // The stream's header (a 32 KiB window, the fastest level) and, after the bands, the Adler-32 check of
    // the rows.
    static const uint8_t kZlibHeader[2] = {0x78, 0x01};
    uint8_t check[4];
    Put32(check, adler);
    {
        // Written by hand because the number of bands is known just at run time, and chunk takes a
        // fixed list of pieces. The length must be known before the first byte goes out, so the
        // bands are added up first.
        size_t len = sizeof kZlibHeader + sizeof check;
        for (const Band& b : bands) len += b.out.size();
        uint8_t head[8];
        Put32(head, uint32_t(len));
        std::memcpy(head + 4, "IDAT", 4);
        put(head, 8);
        uLong crc = crc32(0, head + 4, 4);
        put(kZlibHeader, 2);
        crc = crc32(crc, kZlibHeader, 2);
        for (const Band& b : bands) {
            put(b.out.data(), b.out.size());
            crc = crc32(crc, b.out.data(), uInt(b.out.size()));
        }
        put(check, 4);
        crc = crc32(crc, check, 4);
        uint8_t tail[4];
        Put32(tail, uint32_t(crc));
        put(tail, 4);
    }
    chunk("IEND", {});
    return file.commit();
}

namespace {

// The work handed to WritePngQueued and QueueWork, done in order on one worker thread.
struct PngQueue {
    // The work gets the number of threads it may use and returns whether it succeeded. The path is
    // kept to name the job in the list of failures.
    struct Job {
        std::function<bool(int)> work;
        std::string path;
    };
    std::mutex m;
    std::condition_variable cv;
    std::deque<Job> jobs;
    std::vector<std::string> failed;
    std::thread worker;
    // While deferred is false, add runs the work at once in the caller. Setting stop does not drop
    // jobs: the worker ends when the queue is empty.
    bool deferred = false, stop = false;

    // Jobs still waiting are done before the worker is joined. A std::thread destroyed while
    // joinable would end the program.
    ~PngQueue() {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_one();
        if (worker.joinable()) worker.join();
    }

    // The lock is held while the queue is looked at and given up while a job runs, so that callers
    // can go on adding jobs during a slow encoding.
    void run() {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            cv.wait(lock, [&] { return stop || !jobs.empty(); });
            if (jobs.empty()) return;  // stopped with nothing left
            Job job = std::move(jobs.front());
            jobs.pop_front();
            // Once the caller waits for the rest, nothing else runs beside the encoding.
            const int threads = stop ? EncodeThreads() : 1;
            lock.unlock();
            const bool ok = job.work(threads);
            job.work = nullptr;  // its pixels go before the next job is taken
            lock.lock();
            if (!ok) failed.push_back(std::move(job.path));
        }
    }

    // When deferred, true means that the job was queued, not that it succeeded; FinishPngWrites
    // tells the failures later.
    bool add(std::function<bool(int)>&& work, const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(m);
            // The work runs here with m held, so it must not queue further work itself.
            if (!deferred) return work(1);
            jobs.push_back({std::move(work), path});
            // Started with the first job, and again with the first job after FinishPngWrites has
            // joined the earlier worker. The new thread waits for m until this block ends.
            if (!worker.joinable()) worker = std::thread([this] { run(); });
        }
        cv.notify_one();
        return true;
    }
};

PngQueue& Queue() {
    static PngQueue q;
    return q;
}

}  // namespace

int EncodeThreads() {
    const unsigned hw = std::thread::hardware_concurrency();
    // Half of the processors, from 1 to 4: 6 give 3 and 16 give 4. The count may be reported as 0
    // when it is unknown, which gives 1.
    return int(std::clamp(hw / 2, 1u, 4u));
}

// From here on, jobs go to the worker until FinishPngWrites is called.
void DeferPngWrites() {
    PngQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.m);
    q.deferred = true;
}

// Waits until the queued jobs are done and returns the paths of those that failed, in the order
// they were run. Afterwards writing is immediate again until the next DeferPngWrites.
std::vector<std::string> FinishPngWrites() {
    PngQueue& q = Queue();
    {
        std::lock_guard<std::mutex> lock(q.m);
        q.stop = true;
    }
    // Wakes a worker that waits on an empty queue; without this the join would not return.
    q.cv.notify_one();
    if (q.worker.joinable()) q.worker.join();
    std::lock_guard<std::mutex> lock(q.m);
    std::vector<std::string> failed = std::move(q.failed);
    q.failed.clear();
    q.deferred = q.stop = false;
    return failed;
}

bool WritePngQueued(Surface&& s, const std::string& path) {
    if (s.width <= 0 || s.height <= 0) return false;  // refused as WritePng refuses it, before any file
    // The pixels are moved and not copied. They sit behind a shared pointer because std::function
    // needs a callable that can be copied, and copies of the job then share one image.
    auto img = std::make_shared<Surface>(std::move(s));
    return Queue().add([img, path](int threads) { return WritePng(*img, path, threads); }, path);
}

bool QueueWork(std::function<bool(int threads)> work, const std::string& path) {
    return Queue().add(std::move(work), path);
}

// The surface belongs to the object and is valid until that is deleted. For a bitmap that is not
// from a resource, the module is empty and the identifier 0. Reading a resource bitmap here
// decodes it if that has not happened yet.
const Surface* BitmapSurface(HBITMAP h, std::string* module, int* id) {
    Obj* o = O(h);
    if (!o || o->type != ObjType::Bitmap) return nullptr;
    if (module) *module = o->module;
    if (id) *id = o->resId;
    return &Pixels(*o);
}

// Stock objects are left out, as they are created on first use and would otherwise look like
// objects that a drawing left behind.
int LiveObjectCount() {
    int n = 0;
    for (auto& [k, o] : g_objs)
        if (!o->stock) ++n;
    return n;
}

// Gives 0 for an unknown context or a position outside the surface, the same value as a black
// pixel.
COLORREF PixelAt(HDC hdc, int x, int y) {
    Dc* dc = D(hdc);
    Surface* s = dc ? SurfaceOf(*dc) : nullptr;
    if (!s || x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
    const size_t i = size_t(y) * size_t(s->width) + size_t(x);
    if (s->mono) return s->px[i] ? RGB(255, 255, 255) : 0;
    return RGB(s->px[i * 3], s->px[i * 3 + 1], s->px[i * 3 + 2]);
}

void ResetGdi() {
    for (auto it = g_objs.begin(); it != g_objs.end();) {
        if (it->second->stock) {
            // The contexts are dropped below without releasing their selections, so the counts of
            // the surviving stock objects are set to zero here. The handle counters are not set
            // back, so old handles do not come to mean new objects.
            it->second->selected = 0;
            ++it;
        } else {
            it = g_objs.erase(it);
        }
    }
    g_dcs.clear();
    g_recording = false;
    g_calls.clear();
}

namespace {

const char* RopName(DWORD rop) {
    switch (rop) {
    case SRCCOPY:
        return "SRCCOPY";
    case SRCPAINT:
        return "SRCPAINT";
    case SRCAND:
        return "SRCAND";
    case SRCINVERT:
        return "SRCINVERT";
    case NOTSRCCOPY:
        return "NOTSRCCOPY";
    case BLACKNESS:
        return "BLACKNESS";
    case WHITENESS:
        return "WHITENESS";
    default:
        return "?";
    }
}

// An operation this code does not know counts as using a source, so Blit refuses it without one.
bool RopUsesSource(DWORD rop) { return rop != BLACKNESS && rop != WHITENESS; }

// Works bitwise on one byte; monochrome pixels are passed as 0 or 0xFF. An unknown operation
// leaves the destination unchanged.
uint8_t ApplyRop(DWORD rop, uint8_t d, uint8_t s) {
    switch (rop) {
    case SRCCOPY:
        return s;
    case SRCPAINT:
        return d | s;
    case SRCAND:
        return d & s;
    case SRCINVERT:
        return d ^ s;
    case NOTSRCCOPY:
        return uint8_t(~s);
    case BLACKNESS:
        return 0;
    case WHITENESS:
        return 0xFF;
    default:
        return d;
    }
}

// The source as it appears in the recorded line: "-" for none, the context's name for a display,
// module:identifier for a resource bitmap, and otherwise a form such as "mem1(16x16 mono)". The
// module and id outputs are set for resource bitmaps alone.
std::string SourceName(Dc* src, std::string* module, int* id) {
    if (!src) return "-";
    if (src->display) return src->name;
    Obj* b = O(src->st.bitmap);
    if (!b) return src->name;
    if (!b->module.empty()) {
        *module = b->module;
        *id = b->resId;
        return b->module + ":" + std::to_string(b->resId);
    }
    return src->name + "(" + std::to_string(b->bmp.width) + "x" + std::to_string(b->bmp.height) +
           (b->bmp.mono ? " mono)" : ")");
}

// Destination columns i .. i + n - 1 of a blit, from source columns sx .. sx + n - 1.
struct Run {
    int i = 0, sx = 0, n = 0;
};

// The pixel loop of a blit for one raster operation (op of destination and source bytes).
template <class Op>
void BlitPixels(const Dc& dstDc, const Dc* src, Surface* ds, const Surface* ss, int xd, int yd, int wd,
                int hd, int xs, int ys, int ws, int hs, bool usesSource, Op op) {
    const Dc* dst = &dstDc;
    if (usesSource && ws == wd && hs == hd && !ss->mono && !ds->mono) {
        // Colour to colour at the same size: the pixels of each row that both images hold, in the same order.
        const int i0 = std::max({0, -xd, -xs}), i1 = std::min({wd, ds->width - xd, ss->width - xs});
        // The limits replace a test per pixel. With xd = -3, xs = 0, wd = 10, a destination 5 wide
        // and a source 10 wide, i0 is 3 and i1 is min(10, 8, 10) = 8, so columns 3 to 7 land on 0
        // to 4.
        for (int j = 0; j < hd && i0 < i1; ++j) {
            const int y = yd + j, sy = ys + j;
            if (y < 0 || y >= ds->height || sy < 0 || sy >= ss->height) continue;
            uint8_t* d = ds->px.data() + (size_t(y) * size_t(ds->width) + size_t(xd + i0)) * 3;
            const uint8_t* sp = ss->px.data() + (size_t(sy) * size_t(ss->width) + size_t(xs + i0)) * 3;
            for (int i = i0; i < i1; ++i, d += 3, sp += 3) {
                const uint8_t s0 = sp[0], s1 = sp[1], s2 = sp[2];
                d[0] = op(d[0], s0);
                d[1] = op(d[1], s1);
                d[2] = op(d[2], s2);
            }
        }
        return;
    }
    // The source column of each destination column, once per blit (-1: outside either image).
    static thread_local std::vector<int> columns;
    // The buffer is kept per thread so that its memory is used again by the next blit. Blit has
    // made sure that wd is above zero, which the division below needs as well.
    columns.assign(size_t(wd), -1);
    for (int i = 0; i < wd; ++i) {
        const int x = xd + i;
        if (x < 0 || x >= ds->width) continue;
        // Takes the nearest column to the left: 4 source columns stretched to 10 give column 7 the
        // source column 7 * 4 / 10 = 2. Without a source, 0 just marks the column as inside the
        // destination.
        const int sx = usesSource ? xs + int(int64_t(i) * ws / wd) : 0;
        if (usesSource && (sx < 0 || sx >= ss->width)) continue;
        columns[size_t(i)] = sx;
    }
    // The same columns as runs of destination columns whose source columns follow each other.
    static thread_local std::vector<Run> runs;
    // Stretching 2 columns to 4 gives the source columns 0, 0, 1, 1 and so the runs {0, 0, 1}, {1,
    // 0, 2} and {3, 1, 1}. At equal size the whole visible part is one run.
    runs.clear();
    for (int i = 0; i < wd; ++i) {
        const int sx = columns[size_t(i)];
        if (sx < 0) continue;
        if (!runs.empty() && runs.back().i + runs.back().n == i && runs.back().sx + runs.back().n == sx)
            ++runs.back().n;
        else
            runs.push_back({i, sx, 1});
    }
    for (int j = 0; j < hd; ++j) {
        const int y = yd + j;
        if (y < 0 || y >= ds->height) continue;
        const int sy = ys + int(int64_t(j) * hs / hd);
        if (usesSource && (sy < 0 || sy >= ss->height)) continue;
        if (usesSource && !ds->mono) {
            // To colour, scaled: one source row, the runs of columns found above.
            uint8_t* drow = ds->px.data() + size_t(y) * size_t(ds->width) * 3;
            if (!ss->mono) {
                const uint8_t* srow = ss->px.data() + size_t(sy) * size_t(ss->width) * 3;
                for (const Run& run : runs) {
                    uint8_t* d = drow + size_t(xd + run.i) * 3;
                    const uint8_t* sp = srow + size_t(run.sx) * 3;
                    for (size_t k = 0, n = size_t(run.n) * 3; k < n; ++k) d[k] = op(d[k], sp[k]);
                }
            } else {
                // Monochrome to colour: 0 takes the text colour, 1 the background colour.
                const uint8_t* srow = ss->px.data() + size_t(sy) * size_t(ss->width);
                const uint8_t colours[2][3] = {
                    {GetRValue(dst->st.text), GetGValue(dst->st.text), GetBValue(dst->st.text)},
                    {GetRValue(dst->st.bk), GetGValue(dst->st.bk), GetBValue(dst->st.bk)}};
                for (const Run& run : runs) {
                    uint8_t* d = drow + size_t(xd + run.i) * 3;
                    const uint8_t* sp = srow + run.sx;
                    for (int k = 0; k < run.n; ++k, d += 3) {
                        const uint8_t* c = colours[sp[k] != 0];
                        d[0] = op(d[0], c[0]);
                        d[1] = op(d[1], c[1]);
                        d[2] = op(d[2], c[2]);
                    }
                }
            }
            continue;
        }
        // Blits that use no source and those to a monochrome surface arrive here and go pixel by
        // pixel.
        for (int i = 0; i < wd; ++i) {
            const int x = xd + i;
            if (columns[size_t(i)] < 0) continue;
            uint8_t sp[3] = {0, 0, 0};
            bool sbit = false;
            if (usesSource) {
                const int sx = columns[size_t(i)];
                const size_t si = size_t(sy) * size_t(ss->width) + size_t(sx);
                if (ss->mono) {
                    sbit = ss->px[si] != 0;
                    if (!ds->mono) {
                        // Monochrome to colour: 0 takes the text colour, 1 the background colour.
                        const COLORREF cc = sbit ? dst->st.bk : dst->st.text;
                        sp[0] = GetRValue(cc);
                        sp[1] = GetGValue(cc);
                        sp[2] = GetBValue(cc);
                    }
                } else {
                    sp[0] = ss->px[si * 3];
                    sp[1] = ss->px[si * 3 + 1];
                    sp[2] = ss->px[si * 3 + 2];
                    // A pixel that equals the source context's background colour exactly becomes 1
                    // and any other 0. Setting that colour to a picture's transparent colour
                    // before the blit therefore gives a mask.
                    if (ds->mono) sbit = RGB(sp[0], sp[1], sp[2]) == src->st.bk;  // colour to monochrome
                }
            }
            const size_t di = size_t(y) * size_t(ds->width) + size_t(x);
            if (ds->mono) {
                // Bits are widened to whole bytes for the operation and narrowed again: inverting
                // with both set gives 0xFF ^ 0xFF = 0, so the pixel is cleared.
                const uint8_t r = op(ds->px[di] ? 0xFF : 0, sbit ? 0xFF : 0);
                ds->px[di] = r ? 1 : 0;
            } else {
                for (int k = 0; k < 3; ++k) ds->px[di * 3 + k] = op(ds->px[di * 3 + k], sp[k]);
            }
        }
    }
}

// BitBlt and StretchBlt both end here, told apart by op. Unknown contexts fail before anything is
// recorded; after that the call is recorded even if it draws nothing, so the record shows what was
// asked for and not what became visible.
BOOL Blit(const char* op, HDC hdcDest, int xd, int yd, int wd, int hd, HDC hdcSrc, int xs, int ys, int ws,
          int hs, DWORD rop) {
    Dc* dst = D(hdcDest);
    if (!dst) return FALSE;
    Dc* src = D(hdcSrc);
    if (RopUsesSource(rop) && !src) return FALSE;
    hl::HostWorld::DrawCall c;
    c.op = op;
    c.dst = RECT{xd, yd, xd + wd, yd + hd};
    c.src = RECT{xs, ys, xs + ws, ys + hs};
    c.rop = rop;
    // Fills the module and identifier of c, so it has to come before c is moved into the record.
    const std::string srcName = SourceName(src, &c.bitmapModule, &c.bitmapId);
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s dst=%s %d,%d %dx%d src=%s %d,%d %dx%d rop=%s", op, dst->name.c_str(),
                  xd, yd, wd, hd, srcName.c_str(), xs, ys, ws, hs, RopName(rop));
    c.line = buf;
    Record(std::move(c));
    Surface* ds = SurfaceOf(*dst);
    if (!ds || wd <= 0 || hd <= 0) return FALSE;
    Surface* ss = src ? SurfaceOf(*src) : nullptr;
    if (RopUsesSource(rop)) {
        // An empty bitmap draws nothing.
        Obj* sb = src && !src->display ? O(src->st.bitmap) : nullptr;
        if (!ss || ss->width == 0 || ss->height == 0 || (sb && sb->defaultBitmap) || ws <= 0 || hs <= 0)
            return TRUE;
    }
    // The four common operations each get their own copy of the pixel loop with the operation
    // built in. The rest go through ApplyRop, which chooses again for each byte.
    switch (rop) {
    case SRCCOPY:
        BlitPixels(*dst, src, ds, ss, xd, yd, wd, hd, xs, ys, ws, hs, true,
                   [](uint8_t, uint8_t s) { return s; });
        break;
    case SRCPAINT:
        BlitPixels(*dst, src, ds, ss, xd, yd, wd, hd, xs, ys, ws, hs, true,
                   [](uint8_t d, uint8_t s) { return uint8_t(d | s); });
        break;
    case SRCAND:
        BlitPixels(*dst, src, ds, ss, xd, yd, wd, hd, xs, ys, ws, hs, true,
                   [](uint8_t d, uint8_t s) { return uint8_t(d & s); });
        break;
    case SRCINVERT:
        BlitPixels(*dst, src, ds, ss, xd, yd, wd, hd, xs, ys, ws, hs, true,
                   [](uint8_t d, uint8_t s) { return uint8_t(d ^ s); });
        break;
    default:
        BlitPixels(*dst, src, ds, ss, xd, yd, wd, hd, xs, ys, ws, hs, RopUsesSource(rop),
                   [rop](uint8_t d, uint8_t s) { return ApplyRop(rop, d, s); });
        break;
    }
    return TRUE;
}

}  // namespace

// Draws one vessel's head-up display into a fresh display context and returns the image, the
// recorded calls, the callback's result and the number of live objects before and after.
hl::HostWorld::Image DrawVesselHud(OBJHANDLE vessel, int width, int height) {
    hl::HostWorld::Image img;
    hl::VesselRec* rec = hl::FindVessel(vessel);
    VESSEL2* v2 = rec ? dynamic_cast<VESSEL2*>(rec->iface) : nullptr;
    width = std::clamp(width, 1, 8192);
    height = std::clamp(height, 1, 8192);
    img.width = width;
    img.height = height;
    if (!v2) {
        // Without a VESSEL2 interface there is no callback to run; the caller gets a black image
        // of the clamped size and no calls.
        img.rgb.assign(size_t(width) * size_t(height) * 3, 0);
        return img;
    }
    g_memDcCount = 0;
    HDC hdc = NewDc(true);
    Dc& dc = *D(hdc);
    dc.image.width = width;
    dc.image.height = height;
    dc.image.px.assign(size_t(width) * size_t(height) * 3, 0);
    // The starting state of the display is set directly on the context, so none of it shows up in
    // the record.
    dc.st.text = RGB(0, 255, 0);
    dc.st.bk = RGB(0, 0, 0);
    dc.st.bkMode = TRANSPARENT;
    dc.st.align = 0;
    Select(dc, dc.st.font, g_hudFont);
    Select(dc, dc.st.pen, g_hudPen);
    Select(dc, dc.st.brush, GetStockObject(HOLLOW_BRUSH));
    // For 1024 x 768 the values after the size are 512, 384, 384.0 and 38.
    HUDPAINTSPEC hps{width, height, width / 2, height / 2, height / 2.0, height / 20};
    // A difference from objectsAfter shows that the callback created objects it did not delete, or
    // deleted some that existed before.
    img.objectsBefore = LiveObjectCount();
    g_calls.clear();
    g_recording = true;
    bool result = false;
    hl::Guard(rec, "clbkDrawHUD", [&] { result = v2->clbkDrawHUD(2, &hps, hdc); });
    g_recording = false;
    // The display context goes now: its image is taken, not copied.
    if (Dc* d = D(hdc)) img.rgb = std::move(d->image.px);
    if (img.rgb.size() != size_t(width) * size_t(height) * 3)
        img.rgb.assign(size_t(width) * size_t(height) * 3, 0);
    DeleteDC(hdc);
    img.objectsAfter = LiveObjectCount();
    img.result = result;
    img.calls = std::move(g_calls);
    g_calls.clear();
    return img;
}

}  // namespace hlwin

using hlwin::D;
using hlwin::O;
using hlwin::ObjType;

// ---- GDI32 ------------------------------------------------------------------

int SaveDC(HDC hdc) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return 0;
    // The saved copy holds the four objects too, so each gets one more count. The result is the
    // depth of the stack, 1 for the first save, and can be given to RestoreDC.
    dc->saved.push_back(dc->st);
    for (HGDIOBJ h : {dc->st.font, dc->st.pen, dc->st.brush, dc->st.bitmap})
        if (hlwin::Obj* o = O(h)) ++o->selected;
    return int(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int nSavedDC) {
    hlwin::Dc* dc = D(hdc);
    if (!dc || dc->saved.empty()) return FALSE;
    const int n = int(dc->saved.size());
    // A negative number counts back from the newest: with 3 saved states, -1 means level 3 and -3
    // means level 1. Zero and levels beyond the stack are refused.
    const int level = nSavedDC < 0 ? n + 1 + nSavedDC : nSavedDC;
    if (level < 1 || level > n) return FALSE;
    // States above the wanted level are dropped, and the selections they held are released with
    // them.
    while (int(dc->saved.size()) > level) {
        hlwin::ReleaseState(dc->saved.back());
        dc->saved.pop_back();
    }
    hlwin::DcState st = dc->saved.back();
    dc->saved.pop_back();
    hlwin::ReleaseState(dc->st);
    // An object deleted meanwhile cannot come back; the stock defaults take its place.
    if (!O(st.font)) st.font = GetStockObject(13);
    if (!O(st.pen)) st.pen = GetStockObject(BLACK_PEN);
    if (!O(st.brush)) st.brush = GetStockObject(WHITE_BRUSH);
    if (!dc->display && !O(st.bitmap)) st.bitmap = hlwin::g_defaultBitmap;
    dc->st = st;  // the saved copy's selection counts carry over
    return TRUE;
}

COLORREF GetTextColor(HDC hdc) {
    hlwin::Dc* dc = D(hdc);
    return dc ? dc->st.text : 0;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    // For an unknown context the result is a value with its top byte set, which no stored colour
    // has.
    hlwin::Dc* dc = D(hdc);
    if (!dc) return 0xFFFFFFFF;
    const COLORREF old = dc->st.text;
    dc->st.text = color & 0xFFFFFF;
    return old;
}

COLORREF GetBkColor(HDC hdc) {
    hlwin::Dc* dc = D(hdc);
    return dc ? dc->st.bk : 0;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return 0xFFFFFFFF;
    const COLORREF old = dc->st.bk;
    // The top byte is removed because a blit from colour to monochrome compares this value with
    // plain RGB pixels; a stray flag there would match nothing.
    dc->st.bk = color & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC hdc, int mode) {
    hlwin::Dc* dc = D(hdc);
    // An unknown mode returns 0 and leaves the current one in force.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    const int old = dc->st.bkMode;
    dc->st.bkMode = mode;
    return old;
}

int GetBkMode(HDC hdc) {
    hlwin::Dc* dc = D(hdc);
    return dc ? dc->st.bkMode : 0;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return 0xFFFFFFFF;
    const UINT old = dc->st.align;
    dc->st.align = align;
    return old;
}

UINT GetTextAlign(HDC hdc) {
    hlwin::Dc* dc = D(hdc);
    return dc ? dc->st.align : 0;
}

HFONT CreateFontA(int cHeight, int, int, int, int cWeight, DWORD bItalic, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD iPitchAndFamily, LPCSTR pszFaceName) {
    hlwin::Obj o;
    o.type = ObjType::Font;
    // A null or empty name gives Arial. The height keeps its sign, which FaceFor needs to tell a
    // cell height from a character height.
    o.font.face = pszFaceName && *pszFaceName ? pszFaceName : "Arial";
    o.font.height = cHeight;
    o.font.weight = cWeight == 0 ? 400 : cWeight;
    o.font.italic = bItalic != 0;
    o.font.pitchAndFamily = iPitchAndFamily;
    return hlwin::NewObj(std::move(o));
}

HPEN CreatePen(int iStyle, int cWidth, COLORREF color) {
    hlwin::Obj o;
    o.type = ObjType::Pen;
    o.penStyle = iStyle;
    // A width of zero or less means one pixel, so Rectangle and LineTo can rely on at least 1.
    o.penWidth = std::max(1, cWidth);
    o.colour = color & 0xFFFFFF;
    return hlwin::NewObj(std::move(o));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    hlwin::Obj o;
    o.type = ObjType::Brush;
    o.colour = color & 0xFFFFFF;
    return hlwin::NewObj(std::move(o));
}

// Creates a stock object on first request and returns the same handle from then on.
HGDIOBJ GetStockObject(int i) {
    hlwin::EnsureStock();
    auto it = hlwin::g_stock.find(i);
    if (it != hlwin::g_stock.end()) return it->second;
    hlwin::Obj o;
    switch (i) {
    case WHITE_BRUSH:
        o.type = ObjType::Brush;
        o.colour = RGB(255, 255, 255);
        break;
    case 1:
        o.type = ObjType::Brush;
        o.colour = RGB(192, 192, 192);
        break;
    case 2:
        o.type = ObjType::Brush;
        o.colour = RGB(128, 128, 128);
        break;
    case 3:
        o.type = ObjType::Brush;
        o.colour = RGB(64, 64, 64);
        break;
    case BLACK_BRUSH:
        o.type = ObjType::Brush;
        o.colour = 0;
        break;
    case HOLLOW_BRUSH:
        o.type = ObjType::Brush;
        o.hollow = true;
        break;
    case WHITE_PEN:
        o.type = ObjType::Pen;
        o.colour = RGB(255, 255, 255);
        break;
    case BLACK_PEN:
        o.type = ObjType::Pen;
        o.colour = 0;
        break;
    case NULL_PEN:
        o.type = ObjType::Pen;
        o.penStyle = PS_NULL;
        break;
    // Indexes 10, 11 and 16 ask for a fixed pitch, so IsFixedFace leads them to the monospaced
    // face. The other ones in this group get the proportional face.
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 16:
    case 17:
        o.type = ObjType::Font;
        o.font = hlwin::FontSpec{i == 10 || i == 11 || i == 16 ? "Courier New" : "MS Sans Serif", 13, 400,
                                 false, DWORD(i == 10 || i == 11 || i == 16 ? FIXED_PITCH : 0)};
        break;
    default:
        // An unknown index gives null and is not remembered.
        return nullptr;
    }
    HGDIOBJ h = hlwin::Stock(std::move(o));
    hlwin::g_stock[i] = h;
    return h;
}

// The kind of the object picks the slot, and the handle that was there comes back so that the
// caller can select it again before deleting its own object.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h) {
    hlwin::Dc* dc = D(hdc);
    hlwin::Obj* o = O(h);
    if (!dc || !o) return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (o->type) {
    case ObjType::Font:
        slot = &dc->st.font;
        break;
    case ObjType::Pen:
        slot = &dc->st.pen;
        break;
    case ObjType::Brush:
        slot = &dc->st.brush;
        break;
    case ObjType::Bitmap:
        // The display context has its own image and takes no bitmap.
        if (dc->display) return nullptr;
        // A bitmap is selected into one memory context at a time.
        if (o->selected > 0 && dc->st.bitmap != h && !o->stock) return nullptr;
        slot = &dc->st.bitmap;
        break;
    }
    // Read before Select, which overwrites the slot.
    HGDIOBJ old = *slot;
    hlwin::Select(*dc, *slot, h);
    return old;
}

BOOL DeleteObject(HGDIOBJ ho) {
    hlwin::Obj* o = O(ho);
    if (!o) return FALSE;
    // Deleting a stock object counts as success but leaves it in place, as other contexts and
    // g_stock go on using its handle.
    if (o->stock) return TRUE;
    // An object still selected in a context, or held by a state that SaveDC kept, stays alive and
    // the fault names its kind, and its resource if it has one.
    if (o->selected > 0) {
        static const char* const kNames[] = {"font", "pen", "brush", "bitmap"};
        std::string what = kNames[int(o->type)];
        if (!o->module.empty()) what += " " + o->module + ":" + std::to_string(o->resId);
        hl::Fault("gdi-delete-selected", what);
        return FALSE;
    }
    hlwin::g_objs.erase(reinterpret_cast<uintptr_t>(ho));
    return TRUE;
}

int GetObjectA(HANDLE h, int c, LPVOID pv) {
    hlwin::Obj* o = O(static_cast<HGDIOBJ>(h));
    // Just bitmaps are described; other kinds give 0. With a null buffer the result is the size
    // the caller needs to provide. The answer comes from the stored header values, so nothing is
    // decoded.
    if (!o || o->type != ObjType::Bitmap) return 0;
    if (!pv) return int(sizeof(BITMAP));
    if (c < int(sizeof(BITMAP))) return 0;
    BITMAP bm{};
    bm.bmType = 0;
    bm.bmWidth = o->bmp.width;
    bm.bmHeight = o->bmp.height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = o->bmp.mono ? 1 : 24;
    // Rows are given as padded to an even number of bytes: 17 monochrome pixels need 4 bytes, and
    // 5 colour pixels take 15 and are rounded to 16.
    bm.bmWidthBytes = o->bmp.mono ? ((o->bmp.width + 15) / 16) * 2 : ((o->bmp.width * 3 + 1) / 2) * 2;
    bm.bmBits = nullptr;
    std::memcpy(pv, &bm, sizeof bm);
    return int(sizeof(BITMAP));
}

BOOL TextOutA(HDC hdc, int x, int y, LPCSTR lpString, int c) {
    hlwin::Dc* dc = D(hdc);
    if (!dc || !lpString || c < 0) return FALSE;
    // The count is an upper limit: the text ends earlier at a zero byte.
    const std::string text(lpString, strnlen(lpString, size_t(c)));
    hlwin::Obj* fo = O(dc->st.font);
    const hlwin::FontSpec font = fo ? fo->font : hlwin::FontSpec{};
    const hlwin::TextMetrics m = hlwin::MeasureText(font, text);
    // Each group of bits is compared as a whole, because the value of TA_CENTER contains the bit
    // of TA_RIGHT, and that of TA_BASELINE contains the bit of TA_BOTTOM.
    const UINT h = dc->st.align & 6, v = dc->st.align & 24;
    // Centred text 31 wide at x = 100 starts at 100 - 15 = 85.
    const int left = x - (h == TA_RIGHT ? m.width : h == TA_CENTER ? m.width / 2 : 0);
    const int top = y - (v == TA_BOTTOM ? m.ascent + m.descent : v == TA_BASELINE ? m.ascent : 0);

    hl::HostWorld::DrawCall call;
    call.op = "text";
    call.text = text;
    // The position as the caller gave it, before alignment; the align value recorded below is
    // needed to find where the text landed.
    call.x = x;
    call.y = y;
    call.colour = dc->st.text;
    call.font = font.face;
    call.fontHeight = font.height;
    call.fontWeight = font.weight;
    call.align = dc->st.align;
    call.bkMode = dc->st.bkMode;
    // Quotes, backslashes and line ends are escaped so that the record stays on one line and the
    // text's end can be found.
    std::string esc;
    for (char ch : text) {
        if (ch == '"' || ch == '\\') esc += '\\';
        if (ch == '\n')
            esc += "\\n";
        else if (ch == '\r')
            esc += "\\r";
        else
            esc += ch;
    }
    call.line = "text " + dc->name + " " + std::to_string(x) + "," + std::to_string(y) + " \"" + esc +
                "\" colour=" + hlwin::Hex(call.colour) + " font=\"" + font.face + "\" " +
                std::to_string(font.height) + " " + std::to_string(font.weight) +
                " align=" + std::to_string(call.align) +
                (call.bkMode == OPAQUE ? " opaque bk=" + hlwin::Hex(dc->st.bk) : " transparent");
    hlwin::Record(std::move(call));

    hlwin::Surface* s = hlwin::SurfaceOf(*dc);
    if (!s) return FALSE;
    // The background goes first, so that the glyphs are blended over it. It covers the measured
    // cell and not just the inked part.
    if (dc->st.bkMode == OPAQUE)
        hlwin::FillBox(*s, left, top, left + m.width, top + m.ascent + m.descent, dc->st.bk);
    hlwin::DrawText(*s, font, text, left, top, dc->st.text);
    return TRUE;
}

BOOL GetTextExtentPoint32A(HDC hdc, LPCSTR lpString, int c, SIZE* psizl) {
    hlwin::Dc* dc = D(hdc);
    if (!dc || !psizl || !lpString || c < 0) return FALSE;
    hlwin::Obj* fo = O(dc->st.font);
    // The same measurement as TextOutA uses, so a layout built on this size agrees with the drawn
    // text.
    const hlwin::TextMetrics m = hlwin::MeasureText(fo ? fo->font : hlwin::FontSpec{},
                                                    std::string(lpString, strnlen(lpString, size_t(c))));
    psizl->cx = m.width;
    psizl->cy = m.ascent + m.descent;
    return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return FALSE;
    // Corners may come in any order; the pixel code below needs left and top to be the smaller
    // ones.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    hlwin::Obj* pen = O(dc->st.pen);
    hlwin::Obj* brush = O(dc->st.brush);
    const bool framed = pen && pen->penStyle != PS_NULL;
    const bool filled = brush && !brush->hollow;
    hl::HostWorld::DrawCall call;
    call.op = "rect";
    call.dst = RECT{left, top, right, bottom};
    call.colour = framed ? pen->colour : 0;
    call.line = "rect " + dc->name + " " + std::to_string(left) + "," + std::to_string(top) + "," +
                std::to_string(right) + "," + std::to_string(bottom) +
                " pen=" + (framed ? hlwin::Hex(pen->colour) : std::string("none")) +
                " brush=" + (filled ? hlwin::Hex(brush->colour) : std::string("hollow"));
    hlwin::Record(std::move(call));
    hlwin::Surface* s = hlwin::SurfaceOf(*dc);
    if (!s) return FALSE;
    const int pw = framed ? pen->penWidth : 0;
    // The filling leaves out the frame: with a pen 2 wide, a box from 0 to 10 is filled from 2 to
    // 8, and the two frames below cover the rest. Without a pen the filling reaches the edges.
    if (filled) hlwin::FillBox(*s, left + pw, top + pw, right - pw, bottom - pw, brush->colour);
    for (int k = 0; k < pw; ++k) hlwin::FrameBox(*s, left + k, top + k, right - k, bottom - k, pen->colour);
    return TRUE;
}

int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr) {
    hlwin::Dc* dc = D(hDC);
    hlwin::Obj* brush = O(hbr);
    // The brush is given directly and need not be selected in the context, but it has to be a
    // brush.
    if (!dc || !lprc || !brush || brush->type != ObjType::Brush) return 0;
    hl::HostWorld::DrawCall call;
    call.op = "fill";
    call.dst = *lprc;
    call.colour = brush->colour;
    call.line = "fill " + dc->name + " " + std::to_string(lprc->left) + "," + std::to_string(lprc->top) +
                "," + std::to_string(lprc->right) + "," + std::to_string(lprc->bottom) +
                " brush=" + (brush->hollow ? std::string("hollow") : hlwin::Hex(brush->colour));
    hlwin::Record(std::move(call));
    hlwin::Surface* s = hlwin::SurfaceOf(*dc);
    if (!s) return 0;
    // A hollow brush is recorded and counts as success, yet changes no pixel.
    if (!brush->hollow) hlwin::FillBox(*s, lprc->left, lprc->top, lprc->right, lprc->bottom, brush->colour);
    return 1;
}

BOOL MoveToEx(HDC hdc, int x, int y, POINT* lppt) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return FALSE;
    // Handed out before it is overwritten. The position is part of the state, so SaveDC and
    // RestoreDC carry it along.
    if (lppt) *lppt = dc->st.pos;
    dc->st.pos = POINT{x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return FALSE;
    hlwin::Obj* pen = O(dc->st.pen);
    const bool drawn = pen && pen->penStyle != PS_NULL;
    const POINT from = dc->st.pos;
    hl::HostWorld::DrawCall call;
    call.op = "line";
    call.dst = RECT{from.x, from.y, x, y};
    call.colour = drawn ? pen->colour : 0;
    call.line = "line " + dc->name + " " + std::to_string(from.x) + "," + std::to_string(from.y) + " " +
                std::to_string(x) + "," + std::to_string(y) +
                " pen=" + (drawn ? hlwin::Hex(pen->colour) : "none");
    hlwin::Record(std::move(call));
    // The position moves on even if the pen draws nothing, so the next LineTo starts at the right
    // point.
    dc->st.pos = POINT{x, y};
    hlwin::Surface* s = hlwin::SurfaceOf(*dc);
    if (!s || !drawn) return TRUE;
    // Bresenham; the last pixel is left out.
    int x0 = from.x, y0 = from.y;
    const int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
    const int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
    // dy is negative, so err balances both directions. From 0,0 to 3,1 it starts at 3 - 1 = 2, and
    // the pixels drawn are 0,0, then 1,0, then 2,1. A line whose end is its start draws nothing.
    int err = dx + dy;
    // A wide pen stamps a square at each step: width 3 reaches one pixel to both sides, while
    // width 2 covers the point and the one after it.
    const int w = pen->penWidth, off = (w - 1) / 2;
    while (!(x0 == x && y0 == y)) {
        if (w <= 1)
            hlwin::Put(*s, x0, y0, pen->colour);
        else
            hlwin::FillBox(*s, x0 - off, y0 - off, x0 - off + w, y0 - off + w, pen->colour);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return TRUE;
}

HBITMAP LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName) {
    // Resources are found by number; a string name gives null without a fault.
    if (!IS_INTRESOURCE(lpBitmapName)) return nullptr;
    const int id = int(reinterpret_cast<uintptr_t>(lpBitmapName));
    const HlResourceTable* t = hlwin::ModuleTable(hInstance);
    const HlResBitmap* found = nullptr;
    for (int i = 0; t && i < t->bitmapCount; ++i)
        if (t->bitmaps[i].id == id) found = &t->bitmaps[i];
    if (!found) {
        hl::Fault("unknown-id", "bitmap " + hlwin::ModuleName(hInstance) + ":" + std::to_string(id));
        return nullptr;
    }
    // Only the header now: the pixels are decoded when the bitmap is first drawn or read.
    hlbmp::Image img;
    if (!hlbmp::Decode(found->data, found->size, img, false).empty()) return nullptr;
    hlwin::Obj o;
    o.type = ObjType::Bitmap;
    o.bmp.width = img.width;
    o.bmp.height = img.height;
    o.bmp.mono = img.mono;
    // A copy of the file, whose presence tells Pixels that decoding is still to be done.
    o.encoded.assign(found->data, found->data + found->size);
    o.module = hlwin::ModuleName(hInstance);
    o.resId = id;
    return hlwin::NewObj(std::move(o));
}

// The given context plays no part. The new one starts with the 1 x 1 monochrome default bitmap.
HDC CreateCompatibleDC(HDC) { return hlwin::NewDc(false); }

HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy) {
    hlwin::Dc* dc = D(hdc);
    // A null context is accepted and gives a colour bitmap; a handle that is not null must be
    // known.
    if (hdc && !dc) return nullptr;
    if (cx < 0 || cy < 0 || cx > 16384 || cy > 16384) return nullptr;
    hlwin::Obj o;
    o.type = ObjType::Bitmap;
    bool mono = false;
    // The bitmap follows the one selected now in a memory context. A new memory context holds the
    // monochrome default, so a bitmap made from it is monochrome, while one made from the display
    // has colour.
    if (dc && !dc->display)
        if (hlwin::Obj* b = O(dc->st.bitmap)) mono = b->bmp.mono;
    // A size of zero gives a 1 x 1 monochrome bitmap. It is an object of its own, not the shared
    // default, so the caller has to delete it.
    if (cx == 0 || cy == 0) {
        mono = true;
        cx = cy = 1;
    }
    o.bmp.width = cx;
    o.bmp.height = cy;
    o.bmp.mono = mono;
    o.bmp.px.assign(size_t(cx) * size_t(cy) * (mono ? 1 : 3), 0);
    return hlwin::NewObj(std::move(o));
}

BOOL DeleteDC(HDC hdc) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return FALSE;
    // The selections of the current and the saved states are released, but the objects live on.
    // After this the caller can delete those it created.
    hlwin::ReleaseState(dc->st);
    for (auto& s : dc->saved) hlwin::ReleaseState(s);
    hlwin::g_dcs.erase(reinterpret_cast<uintptr_t>(hdc));
    return TRUE;
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop) {
    return hlwin::Blit("blt", hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc,
                int wSrc, int hSrc, DWORD rop) {
    return hlwin::Blit("stretch", hdcDest, xDest, yDest, wDest, hDest, hdcSrc, xSrc, ySrc, wSrc, hSrc, rop);
}

int SetStretchBltMode(HDC hdc, int mode) {
    hlwin::Dc* dc = D(hdc);
    if (!dc) return 0;
    const int old = dc->st.stretchMode;
    dc->st.stretchMode = mode;
    return old;
}
