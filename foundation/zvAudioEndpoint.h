// The default sound output's friendly name and the watcher of sound-output changes.
#pragma once

#include <memory>
#include <string>

#include "platform/audio_endpoint.h"

// Receives the system's reports about sound outputs. None of them changes anything the player
// shows: a new default output only makes it read that output's name again.
class CMMNotificationClient : public plat::AudioEndpointEvents {
  public:
    explicit CMMNotificationClient(plat::AudioEndpoints* endpoints) : endpoints_(endpoints) {}

    void OnDeviceAdded(const std::wstring& id) override;
    void OnDeviceRemoved(const std::wstring& id) override;
    void OnDefaultDeviceChanged(const std::wstring& id) override;
    void OnPropertyValueChanged(const std::wstring& id) override;
    // Reads the output's friendly name; 0 when it was read, -1 otherwise. The name is not kept.
    int ReadDeviceName(const std::wstring& id);

  private:
    plat::AudioEndpoints* endpoints_;
};

// Starts watching the sound outputs for the rest of the run; returns 0 (also when no sound
// server is running: then no reports come).
int zvWatchAudioEndpoints();
// The friendly name of the default output into name (empty without one); returns 0.
int zvGetDefaultAudioEndpointName(std::wstring& name);
// Takes a list of the available outputs and returns their number.
int zvCountAudioEndpoints();
// The friendly name of the listed output at index (the list is taken first when there is none);
// 0 when there is one, -1 (and an empty name) otherwise.
int zvGetAudioEndpointName(int index, std::wstring& name);
// Forgets the list of outputs.
void zvReleaseAudioEndpoints();

// Replaces the system's sound outputs with the given ones (a watcher already started is
// dropped); nullptr goes back to the system's on the next call.
void zvSetAudioEndpoints(std::unique_ptr<plat::AudioEndpoints> endpoints);
