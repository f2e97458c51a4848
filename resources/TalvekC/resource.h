// Resource identifiers of the core stage module.
#ifndef TALVEKC_RESOURCE_H
#define TALVEKC_RESOURCE_H

#define IDD_CONTROLS 166
#define IDD_SETTINGS 200
#define IDD_AUTOPILOT 201

// Bitmap numbers run from 101 to 117 with gaps, such as 104 and 116; two bitmaps must not share
// one number.
#define IDB_START_LIT 101
#define IDB_MNL_DARK 102
#define IDB_JET_DARK 103
#define IDB_START_DIM 105
#define IDB_JET_RED 106
#define IDB_JET_BRIGHT 107
#define IDB_MNL_RED 108
#define IDB_MNL_BRIGHT 109
#define IDB_ABORT_LIT 110
#define IDB_ABORT_DIM 111
#define IDB_STAGE 115
#define IDB_STAGE_MASK 117
#endif
