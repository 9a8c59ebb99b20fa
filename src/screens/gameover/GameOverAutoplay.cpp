#include "screens/gameover/GameOverAutoplay.h"

#include "game/autoplay/AutoplayBot.h"
#include "platform/core/GameObject.h"
#include "platform/time/Time.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "screens/gameover/GameOverPanel.h"

namespace Game::Scripts::Views {

bool GameOverAutoplay::RequestedOnCommandLine() {
    // One request for the whole run: the bot that drives is the one that claims.
    return CpiTemplate::Game::Scripts::AutoplayBot::RequestedOnCommandLine();
}

void GameOverAutoplay::OnEnable() {
    // A new opening of the panel (its object is activated for every opening).
    _tappedThisOpening = false;
    _wait = 0.6f;
}

void GameOverAutoplay::Update() {
    if (_releasePending) {
        _pointer.Release();
        _releasePending = false;
        return;
    }
    if (_tappedThisOpening) return;
    auto* panel = GetComponent<GameOverPanel>();
    Engine::Button* button = panel ? panel->ClaimButton() : nullptr;
    if (!button || !button->gameObject()->activeInHierarchy() || !button->IsInteractable()) return;
    _wait -= Engine::Time::unscaledDeltaTime();
    if (_wait > 0) return;
    auto* rt = button->GetComponent<Engine::RectTransform>();
    if (!rt) return;
    _pointer.PressAt(rt->screenRect().center());
    _releasePending = true;
    _tappedThisOpening = true;
    ++_taps;
}

} // namespace Game::Scripts::Views
