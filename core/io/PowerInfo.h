#pragma once

// The flags of one power event.
struct PowerInfo
{
    enum Flag {
        ShutdownRequest = 1,
        PowerFailure = 2,
        Failure = 4,
        DevelopmentShutdown = 8,
        Rebooted = 16,
    };

    int flags = 0;
};
