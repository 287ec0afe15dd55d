/*
 * Finds the V4L2 nodes in a folder that can capture video. ListVideoCaptureDevices gathers the
 * matching names first, sorts them by number, then opens each node just long enough to query it
 * and lets IsVideoCaptureNode decide from the answer.
 */
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/capture_devices.h"

namespace plat {

// One camera may have several nodes: if the device as a whole can capture but this node's
// deviceCaps lack both capture bits, the node is refused.
bool IsVideoCaptureNode(uint32_t capabilities, uint32_t deviceCaps) {
    // A driver that reports per-node capabilities says what this node does; the others say it
    // for the whole device.
    const uint32_t caps = (capabilities & V4L2_CAP_DEVICE_CAPS) ? deviceCaps : capabilities;
    return (caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE)) != 0;
}

std::vector<CaptureDevice> ListVideoCaptureDevices(const std::string& folder) {
    // Number first, so the sort puts video2 before video10, which sorting by name would not.
    std::vector<std::pair<long, std::string>> nodes;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            if (std::strncmp(name, "video", 5) != 0 || !name[5]) continue;
            char* end = nullptr;
            const long number = std::strtol(name + 5, &end, 10);
            // Anything after the digits rules the name out: "video1a" stops at 'a'.
            if (*end) continue;
            nodes.emplace_back(number, folder + "/" + name);
        }
        ::closedir(dir);
    }
    std::sort(nodes.begin(), nodes.end());
    std::vector<CaptureDevice> devices;
    for (const auto& [number, path] : nodes) {
        // Non-blocking: a busy camera must not hold the dialog.
        int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // Querying needs no write access, so a node this process may only read is still listed.
        if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability cap{};
        int rc;
        do {
            rc = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
        } while (rc < 0 && errno == EINTR);
        ::close(fd);
        if (rc < 0 || !IsVideoCaptureNode(cap.capabilities, cap.device_caps)) continue;
        const char* card = reinterpret_cast<const char*>(cap.card);
        // The field has a fixed size, so the length is bounded by it and not left to a terminator.
        std::string description(card, strnlen(card, sizeof cap.card));
        devices.push_back({path, description.empty() ? path : description});
    }
    return devices;
}

}  // namespace plat
