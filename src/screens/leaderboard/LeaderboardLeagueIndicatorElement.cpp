#include "screens/leaderboard/LeaderboardLeagueIndicatorElement.h"

#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"

namespace CpiTemplate::ZaltroFakeLeaderboard::UI {

namespace {
void Show(Engine::Image* image, bool on) {
    if (image) image->gameObject()->SetActive(on);
}
} // namespace

void LeaderboardLeagueIndicatorElement::SetState(Scripts::LeagueIndicatorState state) {
    using S = Scripts::LeagueIndicatorState;
    _state = state;
    for (Engine::Image* i : {_background, _outerFrame, _disabledCupImage, _enabledCupImage}) Show(i, false);
    switch (state) {
    case S::Passed: Show(_enabledCupImage, true); break;
    case S::Current:
        Show(_background, true);
        Show(_enabledCupImage, true);
        Show(_outerFrame, true);
        break;
    case S::Locked: Show(_disabledCupImage, true); break;
    }
}

void LeaderboardLeagueIndicatorElement::LoadFields(const Engine::Json& f, Engine::TemplateContext& ctx) {
    LeagueName = f.value("LeagueName", LeagueName);
    auto image = [&](const char* name, Engine::Image*& out) {
        Engine::Image** slot = &out;
        ctx.ResolveComponent<Engine::Image>(f.value(name, std::string()), [slot](Engine::Image* i) { *slot = i; });
    };
    image("Background", _background);
    image("OuterFrame", _outerFrame);
    image("DisabledCupImage", _disabledCupImage);
    image("EnabledCupImage", _enabledCupImage);
}

} // namespace CpiTemplate::ZaltroFakeLeaderboard::UI
