// Layout of a module's compiled resources, as rescomp emits them.
// Plain C so the generated source needs nothing but this header.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define HL_RESTABLE_MAGIC 0x484C5254u /* "HLRT" */
#define HL_RESTABLE_VERSION 1u

typedef struct HlResControl {
    const char* cls; /* "Button", "Edit", "Static", "ComboBox", "ListBox", "msctls_updown32" */
    const char* text;
    int id;
    unsigned style;
    unsigned exStyle;
    short x, y, cx, cy; /* dialog units */
} HlResControl;

typedef struct HlResDialog {
    int id;
    unsigned style;
    unsigned exStyle;
    short x, y, cx, cy;
    const char* caption;
    const char* fontFace; /* "" when the template sets none */
    int fontSize;
    int controlCount;
    const HlResControl* controls;
} HlResDialog;

typedef struct HlResBitmap {
    int id;
    unsigned size;             /* bytes of the BMP file */
    const unsigned char* data; /* the whole BMP file, checked by rescomp */
} HlResBitmap;

typedef struct HlResString {
    const char* block; /* "041904B0" as written */
    const char* name;
    const char* value;
} HlResString;

typedef struct HlResVersion {
    unsigned short fileVersion[4];
    unsigned short productVersion[4];
    unsigned fileFlagsMask, fileFlags, fileOS, fileType, fileSubtype;
    int translationCount;               /* pairs of language, code page */
    const unsigned short* translations; /* 2 * translationCount words */
    int stringCount;
    const HlResString* strings;
} HlResVersion;

typedef struct HlResourceTable {
    unsigned magic;
    unsigned version;
    const char* script; /* file name of the script, for messages */
    int dialogCount;
    const HlResDialog* dialogs;
    int bitmapCount;
    const HlResBitmap* bitmaps;
    const HlResVersion* versionInfo; /* null without VERSIONINFO */
} HlResourceTable;

typedef const HlResourceTable* (*HlGetResourceTableFn)(void);

#ifdef __cplusplus
}
#endif
