#include "gm/ZalGmLiveTune.h"

#include "platform/input/Screen.h"

namespace ZaltroGM {

ZalGmLiveTune::ZalGmLiveTune() : Log("ZalGmLiveTune", ZaltroLog::DebugLevels::Debug) {}

void ZalGmLiveTune::CaptureInitialResolution() {
    _initialWidth = Engine::Screen::width();
    _initialHeight = Engine::Screen::height();
}

} // namespace ZaltroGM
