#pragma once
// Device strings for the GM client's identity.
#include <string>

namespace ZaltroUtils {

class DeviceUtility {
public:
    DeviceUtility() = delete;
    // The platform's operating-system description, unchanged.
    static std::string GetDeviceOs();
    // The platform's device model name, unchanged.
    static std::string GetDeviceModel();
    // A stable per-device identifier. On this desktop build it is the engine's device id, a hash
    // of the machine id: the raw machine id never leaves the device.
    static std::string GetDeviceUniqueId();
};

} // namespace ZaltroUtils
