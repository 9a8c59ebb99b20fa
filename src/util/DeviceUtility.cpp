/*
 * Passes on the engine's device strings, except that an id stored for the run replaces the
 * engine's device id. The id is looked up on each call, so it must be set before the first caller
 * that needs it.
 */
#include "util/DeviceUtility.h"

#include "platform/app/Application.h"
#include "platform/core/Runtime.h"

namespace ZaltroUtils {

std::string DeviceUtility::GetDeviceOs() { return Engine::Application::operatingSystem(); }
std::string DeviceUtility::GetDeviceModel() { return Engine::Application::deviceModel(); }
std::string DeviceUtility::GetDeviceUniqueId() {
    if (auto given = GivenDeviceId()) return *given;
    return Engine::Application::deviceUniqueIdentifier();
}

namespace {
// Its own type, because RunState finds the value by type.
struct Given {
    std::optional<std::string> deviceId;
};
} // namespace

std::optional<std::string> DeviceUtility::GivenDeviceId() {
    const auto& given = Engine::RunState<Given>().deviceId;
    if (given && given->empty()) return std::nullopt;
    return given;
}

void DeviceUtility::SetGivenDeviceId(std::optional<std::string> id) { Engine::RunState<Given>().deviceId = std::move(id); }

} // namespace ZaltroUtils
