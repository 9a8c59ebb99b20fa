/*
 * Stores a panel's parameters and passes them on to ContentBase when it opens.
 */
#include "navigation/PanelView.h"

namespace ZaltroNavigation {

void PanelView::OpenPanel(std::shared_ptr<Models::PanelParams> panelParams) {
    _panelParams = panelParams;
    Open(std::move(panelParams));
}

void PanelView::Open(std::shared_ptr<Models::PanelParams> panelParams) {
    ContentBase::Open(std::static_pointer_cast<Models::ContentParams>(std::move(panelParams)));
}

void PanelView::ClosePanel() {
    Close();
    OnClosed();
}

// Callers may change the returned copy without touching the stored parameters; null before the
// first OpenPanel.
std::shared_ptr<Models::PanelParams> PanelView::GetParameters() const {
    return _panelParams ? _panelParams->CreateShallowCopy() : nullptr;
}

} // namespace ZaltroNavigation
