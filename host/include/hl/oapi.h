// The host's global functions: vessels, bodies, time, focus, scenario and configuration files, meshes,
// dialogs, help, the Launchpad and the scenario editor, and the module exports the host looks up.
#pragma once

#include <cstddef>

#include "hl/types.h"
#include "hl/vessel.h"
#include "hl/win.h"

// ---------------------------------------------------------------------------
// Vessels and bodies
// ---------------------------------------------------------------------------

OAPIFUNC VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel);  // none for stale, unknown or body handles
OAPIFUNC OBJHANDLE oapiGetVesselByName(const char* name);    // exact, case-sensitive
OAPIFUNC OBJHANDLE oapiGetObjectByName(const char* name);    // vessels and bodies
OAPIFUNC bool oapiGetObjectName(OBJHANDLE hObj, char* name, int n);  // at most n - 1 characters
OAPIFUNC DWORD oapiGetVesselCount();
OAPIFUNC OBJHANDLE oapiGetVesselByIndex(int index);  // creation order
// status points to a VESSELSTATUS2 (version 2). None for a used or empty name, an unknown class or a module
// without ovcInit.
OAPIFUNC OBJHANDLE oapiCreateVesselEx(const char* name, const char* classname, const void* status);
OAPIFUNC bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hAlternativeCameraTarget = nullptr);
OAPIFUNC bool oapiIsVessel(OBJHANDLE hVessel);
OAPIFUNC double oapiGetMass(OBJHANDLE hObj);
OAPIFUNC double oapiGetSize(OBJHANDLE hObj);
OAPIFUNC double oapiGetPlanetPeriod(OBJHANDLE hPlanet);
OAPIFUNC bool oapiGetEquPos(OBJHANDLE hVessel, double* longitude, double* latitude, double* radius);
OAPIFUNC void oapiGetRelativePos(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* pos);
OAPIFUNC void oapiGetRelativeVel(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* vel);
OAPIFUNC void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos);
OAPIFUNC void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel);
OAPIFUNC OBJHANDLE oapiGetGbodyByName(const char* name);
OAPIFUNC OBJHANDLE oapiGetGbodyByIndex(int index);
OAPIFUNC DWORD oapiGetGbodyCount();

// ---------------------------------------------------------------------------
// Focus, time, random source
// ---------------------------------------------------------------------------

OAPIFUNC OBJHANDLE oapiGetFocusObject();
OAPIFUNC VESSEL* oapiGetFocusInterface();
// Refuses a vessel with focus off (returns none, nothing changes); else returns the previous focus.
OAPIFUNC OBJHANDLE oapiSetFocusObject(OBJHANDLE hVessel);
OAPIFUNC double oapiGetTimeAcceleration();
OAPIFUNC void oapiSetTimeAcceleration(double warp);
OAPIFUNC double oapiGetSimTime();
OAPIFUNC double oapiGetSimStep();
OAPIFUNC double oapiGetSimMJD();
OAPIFUNC bool oapiGetPause();
OAPIFUNC void oapiSetPause(bool pause);
OAPIFUNC double oapiRand();  // [0, 1), the one seeded source

// ---------------------------------------------------------------------------
// Scenario files
// ---------------------------------------------------------------------------

// Next line of the vessel's block, leading blanks and line end removed; false at the block's END.
OAPIFUNC bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);
OAPIFUNC void oapiWriteScenario_string(FILEHANDLE scn, const char* item, const char* string);  // "KEY text"
OAPIFUNC void oapiWriteScenario_int(FILEHANDLE scn, const char* item, int i);                  // "KEY %d"
OAPIFUNC void oapiWriteScenario_float(FILEHANDLE scn, const char* item, double d);             // "KEY %.6f"
OAPIFUNC void oapiWriteScenario_vec(FILEHANDLE scn, const char* item, const VECTOR3& vec);
OAPIFUNC void oapiWriteLine(FILEHANDLE scn, const char* line);

// ---------------------------------------------------------------------------
// Configuration files
// ---------------------------------------------------------------------------

// Read of a missing file gives a valid file from which every read fails; a failed write-open gives none,
// which every item call and oapiCloseFile accept.
OAPIFUNC FILEHANDLE oapiOpenFile(const char* fname, FileAccessMode mode, PathRoot root = ROOT);
OAPIFUNC void oapiCloseFile(FILEHANDLE f, FileAccessMode mode);
OAPIFUNC bool oapiReadItem_int(FILEHANDLE f, const char* item, int& val);
OAPIFUNC bool oapiReadItem_float(FILEHANDLE f, const char* item, double& val);
OAPIFUNC bool oapiReadItem_bool(FILEHANDLE f, const char* item, bool& val);
OAPIFUNC bool oapiReadItem_string(FILEHANDLE f, const char* item, char* buf, size_t size);
OAPIFUNC bool oapiReadItem_vec(FILEHANDLE f, const char* item, VECTOR3& val);
OAPIFUNC void oapiWriteItem_int(FILEHANDLE f, const char* item, int val);
OAPIFUNC void oapiWriteItem_float(FILEHANDLE f, const char* item, double val);
OAPIFUNC void oapiWriteItem_bool(FILEHANDLE f, const char* item, bool val);
OAPIFUNC void oapiWriteItem_string(FILEHANDLE f, const char* item, const char* string);
OAPIFUNC void oapiWriteItem_vec(FILEHANDLE f, const char* item, const VECTOR3& val);

// ---------------------------------------------------------------------------
// Meshes, textures, visuals
// ---------------------------------------------------------------------------

OAPIFUNC MESHHANDLE
oapiLoadMeshGlobal(const char* fname);  // one placeholder per normalised name; never fails
OAPIFUNC SURFHANDLE oapiRegisterExhaustTexture(const char* name);
OAPIFUNC SURFHANDLE oapiRegisterParticleTexture(const char* name);
OAPIFUNC VISHANDLE oapiObjectVisualPtr(OBJHANDLE hObject);  // none unless a view is open
OAPIFUNC DWORD oapiMeshMaterialCount(MESHHANDLE hMesh);
OAPIFUNC MATERIAL* oapiMeshMaterial(MESHHANDLE hMesh, DWORD idx);

// ---------------------------------------------------------------------------
// Dialogs and help
// ---------------------------------------------------------------------------

const DWORD DLG_ALLOWMULTI = 1;    // several instances of one template
const DWORD DLG_CAPTIONCLOSE = 2;  // caption close button (sends IDCANCEL)
const DWORD DLG_CAPTIONHELP = 4;   // caption help button (sends IDHELP)

OAPIFUNC HWND oapiOpenDialogEx(HINSTANCE hDLLInst, int resourceId, DLGPROC msgProc, DWORD flag = 0,
                               void* context = nullptr);
OAPIFUNC bool oapiCloseDialog(HWND hDlg);
OAPIFUNC void* oapiGetDialogContext(HWND hDlg);
OAPIFUNC INT_PTR oapiDefDialogProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam);
OAPIFUNC bool oapiOpenHelp(HELPCONTEXT* hcontext);

// ---------------------------------------------------------------------------
// Launchpad
// ---------------------------------------------------------------------------

class OAPIFUNC LaunchpadItem {
public:
    LaunchpadItem();
    virtual ~LaunchpadItem();
    virtual char* Name();
    virtual char* Description();
    // Runs a modal dialog with lParam = this item; returns the result given to EndDialog.
    virtual INT_PTR OpenDialog(HINSTANCE hInst, HWND hLaunchpad, int resId, DLGPROC pDlg);
    virtual bool clbkOpen(HWND hLaunchpad);
    virtual int clbkWriteConfig();  // default 0
};
typedef LaunchpadItem* LAUNCHPADITEM_HANDLE;

OAPIFUNC LAUNCHPADITEM_HANDLE oapiFindLaunchpadItem(const char* name = nullptr,
                                                    LAUNCHPADITEM_HANDLE parent = nullptr);
OAPIFUNC void oapiRegisterLaunchpadItem(LaunchpadItem* item, LAUNCHPADITEM_HANDLE parent = nullptr);
OAPIFUNC bool oapiUnregisterLaunchpadItem(LaunchpadItem* item);

// ---------------------------------------------------------------------------
// Scenario editor
// ---------------------------------------------------------------------------

// The record a module sends with WM_USER wParam 2 (add a page) to the editor window. On the 64-bit
// stand-in it is a native struct with the fields in this order; the label holds at most 31 characters.
struct ScenarioEditorPage {
    char label[32];
    HINSTANCE instance;
    WORD dialogId;
    DLGPROC procedure;
};

// ---------------------------------------------------------------------------
// Host layer records
// ---------------------------------------------------------------------------

// Adds an entry of the given kind (e.g. "element-command") to the event log, with the current time.
OAPIFUNC void hlRecordEvent(const char* kind, const char* text);

// ---------------------------------------------------------------------------
// Module glue
// ---------------------------------------------------------------------------

OAPIFUNC int Date2Int(const char* date);  // "Apr 25 2006" -> 20060425
OAPIFUNC void InitLib(HINSTANCE hModule);

// Exports the host looks up in a module (C linkage). A module defines those it has.
DLLCLBK VESSEL* ovcInit(OBJHANDLE hvessel, int flightmodel);
DLLCLBK void ovcExit(VESSEL* vessel);
DLLCLBK void InitModule(HINSTANCE hModule);
DLLCLBK void ExitModule(HINSTANCE hModule);
DLLCLBK int GetModuleVersion(void);
DLLCLBK void secInit(HWND hEditor);
DLLCLBK void opcDLLExit(HINSTANCE hModule);
