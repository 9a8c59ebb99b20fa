#pragma once
// Device strings for the GM client's identity.
#include <optional>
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
    // of the machine id: the raw machine id never leaves the device. A device id given to the
    // program ("--device-id ID") replaces it, so that many installs can run on one machine.
    static std::string GetDeviceUniqueId();
    // The device id given to the program for this run (--device-id), if any: the app hands it
    // down at start-up; it is kept in the run's state and ends with the run. An empty id is none.
    static std::optional<std::string> GivenDeviceId();
    static void SetGivenDeviceId(std::optional<std::string> id);
};

} // namespace ZaltroUtils
