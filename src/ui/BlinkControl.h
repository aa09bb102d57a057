#pragma once

// Start, stop and ask about the tray icon's blinking; the Config dialog's
// "test" and the notification share these.
class BlinkControl {
public:
    virtual ~BlinkControl() = default;
    virtual void StartBlinking() = 0;
    virtual void StopBlinking() = 0;
    virtual bool IsBlinking() const = 0;
};
