#pragma once
// Accelerometer and magnetometer readings from the kernel's industrial I/O
// devices in sysfs ("/sys/bus/iio/devices" unless the launcher names another
// folder). A device with "in_accel_x_raw" is an accelerometer, one with
// "in_magn_x_raw" a magnetometer; the first of each kind in name order
// serves. Each reading opens a few small files, so it may be polled.
#include <string>

// Standard gravity in m/s^2: the kernel gives acceleration in m/s^2.
constexpr double kStandardGravity = 9.80665;

class IioSensors {
public:
    IioSensors();
    // The folder that lists the devices (empty: the system's); a new folder
    // is searched afresh.
    void SetRoot(const std::string& root);
    const std::string& root() const { return root_; }

    // Acceleration in g on x, y and z: each raw value plus its offset, times
    // its scale ("in_accel_x_scale", else "in_accel_scale", else 1), from
    // m/s^2. False when there is no accelerometer or it cannot be read.
    bool ReadAcceleration(double out[3]);
    // The magnetometer's raw values on x, y and z, as the device gives them.
    bool ReadMagneticField(double out[3]);

private:
    // The device folder of a kind ("accel" or "magn"); empty when none.
    std::string Find(const char* kind, std::string* cached);
    std::string root_;
    std::string accel_;
    std::string magn_;
};
