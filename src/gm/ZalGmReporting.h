#pragma once
// Reporting of facts outside the handshake (purchases, push tokens, A/B changes, the advertising
// id) and, through the session reporter it owns, session length and ad impressions.
//
// Made by ZalGm's constructor, after which it is reached as ZalGm::Reporting. The endpoints are
// added here; each starts from ZalGm::CreateRequest() and posts to ZalGm::EndpointUrl(name).
#include "util/ZalLog.h"

namespace ZaltroGM {

class ZalGmReporting {
public:
    ZalGmReporting();
    virtual ~ZalGmReporting() = default;
    ZalGmReporting(const ZalGmReporting&) = delete;
    ZalGmReporting& operator=(const ZalGmReporting&) = delete;

    static constexpr float _retryInterval = 10;

protected:
    ZaltroLog::ZalLog Log;
};

} // namespace ZaltroGM
