#pragma once

#include <QString>

namespace zyn {

// The identity this machine presents to the service ("Device-Id", "Device-Name").
class DeviceId
{
public:
    DeviceId() = delete;

    // The identifier from "device_id.txt" in the device folder, created on first use.
    // Read or created once per process; concurrent callers all receive the same value.
    static QString getId();
    // The platform word, a space and the host name ("linux myhost"); "unknown" without a host name.
    static QString getName();

    // USERPROFILE, else HOME, else the temporary folder, + ".zyn"; created when missing.
    static QString zynDir();

    // Reads the identifier file in `dir`, or writes a new identifier there. Not remembered.
    static QString readOrCreate(const QString &dir);
    // The platform word used in the device name.
    static QString platformWord();
};

} // namespace zyn
