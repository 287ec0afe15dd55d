/*
 * Keeps one process-wide state (the sound-output client, its change watcher and the last list of
 * output names) and answers the free functions from it under one mutex. The client is made when a
 * call first needs it and then stays. Counting takes a fresh list, while a name is looked up by
 * index in the list already held, so indexes match the last count until the list is released or
 * the client is replaced.
 */
#include "foundation/zvAudioEndpoint.h"

#include <mutex>
#include <vector>

namespace {

struct EndpointState {
    std::mutex mutex;
    std::unique_ptr<plat::AudioEndpoints> endpoints;
    std::unique_ptr<CMMNotificationClient> client;
    std::vector<std::wstring> collection;

    // Callers hold the mutex.
    plat::AudioEndpoints* Endpoints() {
        // A null result is not remembered as a failure, so the next caller tries again.
        if (!endpoints) endpoints = plat::CreatePulseAudioEndpoints();
        return endpoints.get();
    }
    void Drop() {
        // The watcher goes before the client it reports to.
        if (endpoints && client) endpoints->Watch(nullptr);
        client.reset();
        endpoints.reset();
        collection.clear();
    }
    ~EndpointState() { Drop(); }
};

EndpointState& State() {
    static EndpointState state;
    return state;
}

}  // namespace

void CMMNotificationClient::OnDeviceAdded(const std::wstring&) {}
void CMMNotificationClient::OnDeviceRemoved(const std::wstring&) {}
void CMMNotificationClient::OnPropertyValueChanged(const std::wstring&) {}
void CMMNotificationClient::OnDefaultDeviceChanged(const std::wstring& id) {
    ReadDeviceName(id);
}

int CMMNotificationClient::ReadDeviceName(const std::wstring& id) {
    if (!endpoints_ || id.empty()) return -1;
    // An empty name counts as not read.
    return endpoints_->EndpointName(id).empty() ? -1 : 0;
}

int zvWatchAudioEndpoints() {
    EndpointState& s = State();
    std::lock_guard lock(s.mutex);
    plat::AudioEndpoints* endpoints = s.Endpoints();
    // One watcher is enough: later calls find the client and leave it registered.
    if (!endpoints || s.client) return 0;
    s.client = std::make_unique<CMMNotificationClient>(endpoints);
    endpoints->Watch(s.client.get());
    return 0;
}

int zvGetDefaultAudioEndpointName(std::wstring& name) {
    EndpointState& s = State();
    std::lock_guard lock(s.mutex);
    plat::AudioEndpoints* endpoints = s.Endpoints();
    name = endpoints ? endpoints->DefaultEndpointName() : std::wstring();
    return 0;
}

int zvCountAudioEndpoints() {
    EndpointState& s = State();
    std::lock_guard lock(s.mutex);
    plat::AudioEndpoints* endpoints = s.Endpoints();
    s.collection = endpoints ? endpoints->ActiveEndpointNames() : std::vector<std::wstring>();
    return static_cast<int>(s.collection.size());
}

int zvGetAudioEndpointName(int index, std::wstring& name) {
    EndpointState& s = State();
    std::lock_guard lock(s.mutex);
    name.clear();
    if (s.collection.empty()) {
        plat::AudioEndpoints* endpoints = s.Endpoints();
        if (endpoints) s.collection = endpoints->ActiveEndpointNames();
    }
    // Checked after the list may have been filled: with three names, index 3 gives -1 and leaves
    // the name empty.
    if (index < 0 || static_cast<size_t>(index) >= s.collection.size()) return -1;
    name = s.collection[static_cast<size_t>(index)];
    return 0;
}

void zvReleaseAudioEndpoints() {
    EndpointState& s = State();
    std::lock_guard lock(s.mutex);
    s.collection.clear();
}

void zvSetAudioEndpoints(std::unique_ptr<plat::AudioEndpoints> endpoints) {
    EndpointState& s = State();
    std::lock_guard lock(s.mutex);
    // The old outputs must let go of their watcher before the assignment destroys them.
    s.Drop();
    s.endpoints = std::move(endpoints);
}
