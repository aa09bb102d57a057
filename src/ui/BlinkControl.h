#pragma once

// Start, stop and ask about the tray icon's blinking; the Config dialog's
// "test" and the alerts share these.
class BlinkControl {
public:
    virtual ~BlinkControl() = default;
    virtual void StartBlinking() = 0;
    virtual void StopBlinking() = 0;
    virtual bool IsBlinking() const = 0;
    // The user saw the alert (a topic was opened): the blinking stops and the
    // tray shows its normal picture.
    virtual void EndAlert() { StopBlinking(); }
};
