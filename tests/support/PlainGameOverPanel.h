#pragma once
// Test harness only (the shipped scene uses the full end-of-level panel). A plain end-of-level
// panel: shows the result and the coins earned, credits them after a short pause and calls the
// game flow back, so that loop tests turn levels without the reward count, gauge and table.
//
// Scene fields: "_resultText", "_earnedText" (Texts), "ShowSeconds" (real-time seconds the panel
// stays before paying out).
#include <memory>

#include "navigation/PanelView.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Text.h"
#include "util/ZalLog.h"

namespace Game::Scripts::Views {

class PlainGameOverPanel : public ZaltroNavigation::PanelView {
public:
    // Needs GameOverPanelParams; anything else leaves the panel closed.
    void Open(std::shared_ptr<ZaltroNavigation::Models::PanelParams> panelParams) override;
    void Close() override;

    static const Engine::FieldTable<PlainGameOverPanel>& Fields();

    Engine::Ref<Engine::Text> _resultText;
    Engine::Ref<Engine::Text> _earnedText;
    float ShowSeconds = 1.5f;

    // The amount credited by the current (or last) opening.
    int earnedAmount() const { return _earnedAmount; }

private:
    ZaltroLog::ZalLog _log{"GameOverPanel", ZaltroLog::DebugLevels::Debug};
    void PayOut(int openSerial);
    int _earnedAmount = 0;
    int _openSerial = 0;
};

} // namespace Game::Scripts::Views
