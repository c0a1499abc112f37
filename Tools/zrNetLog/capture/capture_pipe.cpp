#include "capture/capture_pipe.h"

#include "capture/debug_channel.h"

void reportCaptureError(const std::string& message, const std::string& systemText) {
    debugChannel("[" + message + "]\n" + systemText + "\n");
}
