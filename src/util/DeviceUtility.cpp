#include "util/DeviceUtility.h"

#include "platform/app/Application.h"

namespace ZaltroUtils {

std::string DeviceUtility::GetDeviceOs() { return Engine::Application::operatingSystem(); }
std::string DeviceUtility::GetDeviceModel() { return Engine::Application::deviceModel(); }
std::string DeviceUtility::GetDeviceUniqueId() {
    if (auto given = GivenDeviceId()) return *given;
    return Engine::Application::deviceUniqueIdentifier();
}

std::optional<std::string> DeviceUtility::GivenDeviceId() {
    auto given = Engine::Application::commandLineOption("device-id");
    if (given && given->empty()) return std::nullopt;
    return given;
}

} // namespace ZaltroUtils
