// A vessel with two docking ports, fore and aft, for the world's docking tests. Its physical items
// come from the class file.
#include "hl/hostapi.h"

namespace {

class Ports : public VESSEL2 {
public:
    using VESSEL2::VESSEL2;
    void clbkSetClassCaps(FILEHANDLE) override {
        CreateDock(_V(0, 0, 2), _V(0, 0, 1), _V(0, 1, 0));
        CreateDock(_V(0, 0, -2), _V(0, 0, -1), _V(0, 1, 0));
    }
};

}  // namespace

DLLCLBK VESSEL* ovcInit(OBJHANDLE h, int fm) { return new Ports(h, fm); }
DLLCLBK void ovcExit(VESSEL* v) { delete static_cast<Ports*>(v); }
