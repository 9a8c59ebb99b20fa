/*
 * Shows the result of a level, then credits the coins after a delay and calls the level flow back.
 * Open takes its data from GameOverPanelParams and schedules PayOut with the serial number of that
 * opening. Close raises the serial, and so does the next Open, so a payout still pending from an
 * earlier opening finds a mismatch and does nothing.
 */
#include "support/PlainGameOverPanel.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "game/GameOverPanelParams.h"
#include "game/PlayerData.h"
#include "platform/app/Random.h"
#include "scheduling/CoroutineController.h"
#include "screens/KiloFormatter.h"

namespace Game::Scripts::Views {

using Models::GameOverPanelParams;
using Models::PlayerData;

void PlainGameOverPanel::Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) {
    auto params = std::dynamic_pointer_cast<GameOverPanelParams>(panelParams);
    if (!params) {
        _log.Debug("Panel params required for opening the GameOverPanel.");
        return;
    }
    // An EarnedCoin of -1 asks for a random amount; any other value, 0 included, is used as it is.
    _earnedAmount = params->EarnedCoin == -1 ? Engine::Random::Range(100, 200) : params->EarnedCoin;
    if (_resultText) _resultText->SetText(params->IsSuccess ? "LEVEL COMPLETED" : "LEVEL FAILED");
    if (_earnedText) _earnedText->SetText("+" + Helpers::KiloFormatter::KiloFormat(_earnedAmount));
    PanelView::Open(panelParams);
    const int serial = ++_openSerial;
    // The delayed call tests this reference before it touches the panel, which may be gone by
    // then.
    Engine::Ref<PlainGameOverPanel> self(this);
    ZaltroCoroutine::CoroutineController::DoAfterGivenTime(
        ShowSeconds,
        [self, serial] {
            if (self) self->PayOut(serial);
        },
        std::nullopt, false, true);
}

void PlainGameOverPanel::PayOut(int openSerial) {
    // A panel closed (or reopened) in the meantime pays nothing for the old opening.
    if (openSerial != _openSerial || !gameObject()->activeSelf()) return;
    auto params = std::dynamic_pointer_cast<GameOverPanelParams>(Params());
    if (!params) return;
    // Added in 64 bits so the sum cannot wrap: 2147483600 + 150 gives 2147483750, which the clamp
    // turns into 2147483647.
    const int64_t total = static_cast<int64_t>(PlayerData::CurrencyAmount()) + _earnedAmount;
    PlayerData::SetCurrencyAmount(static_cast<int>(std::clamp<int64_t>(total, INT_MIN, INT_MAX)));
    // Set before OnCompleted, so the callback finds both the new balance and the result in place.
    IsSuccess = params->IsSuccess;
    if (params->OnCompleted) params->OnCompleted();
}

void PlainGameOverPanel::Close() {
    ++_openSerial;
    ContentBase::Close();
    OnClosed();
}

const Engine::FieldTable<PlainGameOverPanel>& PlainGameOverPanel::Fields() {
    static const auto table = Engine::FieldTable<PlainGameOverPanel>()
                                  .Ref("_resultText", &PlainGameOverPanel::_resultText)
                                  .Ref("_earnedText", &PlainGameOverPanel::_earnedText)
                                  .Value("ShowSeconds", &PlainGameOverPanel::ShowSeconds);
    return table;
}

} // namespace Game::Scripts::Views
