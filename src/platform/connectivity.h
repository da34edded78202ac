#pragma once

namespace zyn {

// Whether the computer has any network connection at all, as the system's connectivity service
// sees it. Tests replace it with a fixed answer.
class Connectivity
{
public:
    virtual ~Connectivity() = default;
    // True only when the service reports no connection of any kind; false when it cannot tell.
    [[nodiscard]] virtual bool isOffline();
};

} // namespace zyn
