#pragma once
// hostrun: loads a scenario, flies it headlessly with scripted actions and writes its outputs.
namespace hl {
int RunnerMain(int argc, char** argv);
}
