// Reader of a module's own version resource, and the module-wide version numbers
// the scenario-editor pages show.
#pragma once

#include <vector>

#include "hl/hostapi.h"

// The platform side of the reader: maps a module to its version data and looks
// values up in them. The default implementation uses the Windows version calls.
class VersionPlatform {
public:
    virtual ~VersionPlatform() = default;
    // Size of the version resource of the file the module was loaded from; 0 when
    // there is no such file or it has no version resource.
    virtual DWORD VersionDataSize(HINSTANCE module) = 0;
    // Fills data (already of that size) with the whole version resource.
    virtual bool ReadVersionData(HINSTANCE module, std::vector<BYTE>& data) = 0;
    // One value of the data by its sub-block path.
    virtual bool QueryValue(const std::vector<BYTE>& data, const char* subBlock, const void** value,
                            UINT* length) = 0;
};

VersionPlatform& WindowsVersionPlatform();

class ModuleVersionInfo {
public:
    explicit ModuleVersionInfo(VersionPlatform& platform = WindowsVersionPlatform());

    bool Load(HINSTANCE module);
    // Copies at most maxLength - 1 characters and the terminator.
    bool QueryString(const char* key, char* out, int maxLength) const;
    bool GetProductVersion(WORD* a, WORD* b, WORD* c, WORD* d) const;

    const VS_FIXEDFILEINFO& fixedInfo() const { return fixedInfo_; }
    bool hasVersionData() const { return hasData_; }
    WORD language() const { return language_; }
    WORD codePage() const { return codePage_; }

private:
    VersionPlatform& platform_;
    VS_FIXEDFILEINFO fixedInfo_{};
    std::vector<BYTE> versionData_;
    bool hasData_ = false;
    WORD language_ = 0;
    WORD codePage_ = 1252;
};

// Splits the text at "." and "," (in place) into four numbers, each its low 16 bits.
// False when fewer than four are found; the numbers read so far stay.
bool ParseVersionNumbers(char* text, WORD* a, WORD* b, WORD* c, WORD* d);

// This module's version numbers and instance handle; each module linking the
// toolkit has its own pair.
extern WORD ModuleVersion[4];
extern HINSTANCE ModuleInstance;

// What InitModule does with its instance handle: keep it, read the product
// version into ModuleVersion (0.0.0.0 when it cannot be read).
void ReadModuleVersion(HINSTANCE module);
