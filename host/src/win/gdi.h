// Device contexts over in-memory images, drawing objects, text through
// FreeType and PNG output (internal).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hl/hostworld.h"

namespace hlwin {

// An RGB or monochrome pixel surface, rows top-down.
struct Surface {
    int width = 0, height = 0;
    bool mono = false;
    std::vector<uint8_t> px;  // RGB: 3 bytes per pixel; mono: 1 byte per pixel (1 = white)
};

// Text through FreeType in the DejaVu faces.
struct FontSpec {
    std::string face = "Arial";
    int height = 20;
    int weight = 400;
    bool italic = false;
    DWORD pitchAndFamily = 0;
};
struct TextMetrics {
    int width = 0, ascent = 0, descent = 0;
};
TextMetrics MeasureText(const FontSpec& font, const std::string& text);
// Draws text with its box's top left at (x, y); alpha blended on RGB surfaces.
void DrawText(Surface& s, const FontSpec& font, const std::string& text, int x, int y, COLORREF colour);
void FillBox(Surface& s, int l, int t, int r, int b, COLORREF colour);  // x l..r-1, y t..b-1
void FrameBox(Surface& s, int l, int t, int r, int b, COLORREF colour);

// A large surface may be encoded by up to that many threads side by side (the same file either way).
bool WritePng(const Surface& s, const std::string& path, int threads = 1);
// After DeferPngWrites, WritePngQueued hands the surface to a worker thread that encodes and writes the
// files in order while the caller goes on (true once queued); otherwise it writes at once. QueueWork does
// the same with any work that writes the file at path (a drawing, say), given the threads it may encode
// with; it must not touch what the caller goes on using. FinishPngWrites waits for every queued file, ends
// the deferral and gives the paths that could not be written; what is left when it is called is encoded
// with EncodeThreads threads.
void DeferPngWrites();
bool WritePngQueued(Surface&& s, const std::string& path);
bool QueueWork(std::function<bool(int threads)> work, const std::string& path);
std::vector<std::string> FinishPngWrites();
int EncodeThreads();

// Head-up display drawing of a vessel: a display context W x H, black,
// the initial state, clbkDrawHUD, and the recorded calls.
hl::HostWorld::Image DrawVesselHud(OBJHANDLE vessel, int width, int height);

// The bitmap behind a handle (for button images in snapshots), or null.
const Surface* BitmapSurface(HBITMAP h, std::string* module = nullptr, int* id = nullptr);

int LiveObjectCount();

// The pixel of a context's surface (for tests); 0 outside it.
COLORREF PixelAt(HDC hdc, int x, int y);

}  // namespace hlwin
