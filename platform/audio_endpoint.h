// The sound outputs of this system: the default output's name and reports of changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace plat {

// Change reports, each with the output's id (the sound server's device name). They arrive on a
// thread of the watcher, which may call back into AudioEndpoints.
class AudioEndpointEvents {
  public:
    virtual ~AudioEndpointEvents() = default;
    virtual void OnDeviceAdded(const std::wstring& id) = 0;
    virtual void OnDeviceRemoved(const std::wstring& id) = 0;
    virtual void OnDefaultDeviceChanged(const std::wstring& id) = 0;
    // The output's properties (volume, ports, running state) changed.
    virtual void OnPropertyValueChanged(const std::wstring& id) = 0;
};

class AudioEndpoints {
  public:
    virtual ~AudioEndpoints() = default;
    // The friendly name (description) of the default output; empty without one or without a
    // sound server.
    virtual std::wstring DefaultEndpointName() = 0;
    // The friendly name of the output with this id; empty when there is none.
    virtual std::wstring EndpointName(const std::wstring& id) = 0;
    // The friendly names of the available outputs, in the server's order.
    virtual std::vector<std::wstring> ActiveEndpointNames() = 0;
    // Reports changes to events from now on (nullptr stops the reports); events must outlive
    // the reports. False when no reports can come (no sound server).
    virtual bool Watch(AudioEndpointEvents* events) = 0;
};

// The PulseAudio server of this login (PipeWire's PulseAudio service too). Connecting and each
// query wait at most timeoutMs; without a server every query answers empty at once.
std::unique_ptr<AudioEndpoints> CreatePulseAudioEndpoints(int timeoutMs = 2000);

}  // namespace plat
