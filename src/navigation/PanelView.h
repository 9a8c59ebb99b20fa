#pragma once
// Base of full-screen panels. A derived panel prepares its content in Open and then calls the base
// Open; panels have no closing animation at this level, and the base never calls OnOpened.
#include <memory>

#include "navigation/ContentBase.h"
#include "util/ZalLog.h"

namespace ZaltroNavigation {

class PanelView : public ContentBase {
public:
    // Stores the parameters and calls Open(panelParams).
    void OpenPanel(std::shared_ptr<Models::PanelParams> panelParams);
    // Initialize and activate. Derived panels prepare their content, then call this.
    virtual void Open(std::shared_ptr<Models::PanelParams> panelParams);
    // Close() then OnClosed().
    void ClosePanel();
    // A shallow copy of the stored parameters, to reopen the panel with the same settings.
    std::shared_ptr<Models::PanelParams> GetParameters() const;

    ZaltroLog::ZalLog Log{"PanelView", ZaltroLog::DebugLevels::Info};

protected:
    using ContentBase::Open;
    const std::shared_ptr<Models::PanelParams>& Parameters() const { return _panelParams; }

private:
    std::shared_ptr<Models::PanelParams> _panelParams;
};

} // namespace ZaltroNavigation
