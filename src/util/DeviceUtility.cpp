#include "util/DeviceUtility.h"

#include "platform/app/Application.h"

namespace ZaltroUtils {

std::string DeviceUtility::GetDeviceOs() { return Engine::Application::operatingSystem(); }
std::string DeviceUtility::GetDeviceModel() { return Engine::Application::deviceModel(); }
std::string DeviceUtility::GetDeviceUniqueId() { return Engine::Application::deviceUniqueIdentifier(); }

} // namespace ZaltroUtils
