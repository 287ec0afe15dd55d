// The capture devices of this system: cameras (Video4Linux2 nodes) and sound sources (PulseAudio).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

struct CaptureDevice {
    std::string name;         // what the capture input opens: the node's path, the source's name
    std::string description;  // what a user reads: the card's or the source's description
};

// From a node's VIDIOC_QUERYCAP answer: it captures pictures (a camera's metadata node does not).
bool IsVideoCaptureNode(uint32_t capabilities, uint32_t deviceCaps);
// The video* nodes of the folder that capture pictures, in number order.
std::vector<CaptureDevice> ListVideoCaptureDevices(const std::string& folder = "/dev");
// The sound server's sources, monitors of outputs included, in the server's order. Connecting and
// the query wait at most timeoutMs; without a server the answer is empty at once.
std::vector<CaptureDevice> ListAudioCaptureSources(int timeoutMs = 2000);

}  // namespace plat
