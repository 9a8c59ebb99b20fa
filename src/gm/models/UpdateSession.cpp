#include "gm/models/UpdateSession.h"

#include <string>

#include "gm/ZalGmHelper.h"

namespace ZaltroGM::Models::UpdateSession {

double FloatAsShortestDouble(float value) {
    try {
        return std::stod(ZalGmHelper::FormatFloat(value));
    } catch (const std::exception&) {
        return static_cast<double>(value); // not finite: written as the JSON library writes it
    }
}

} // namespace ZaltroGM::Models::UpdateSession
