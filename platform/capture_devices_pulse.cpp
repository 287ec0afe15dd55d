/*
 * Asks the PulseAudio server for its sources within a time limit and returns each with a name and
 * a description. One function drives a private main loop on the calling thread: it connects, waits
 * until the context is ready, sends a single list request and keeps turning the loop while the
 * callback fills the result.
 */
#include <pulse/pulseaudio.h>

#include <chrono>

#include "platform/capture_devices.h"

namespace plat {

std::vector<CaptureDevice> ListAudioCaptureSources(int timeoutMs) {
    std::vector<CaptureDevice> sources;
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return sources;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "KivoPlayer");
    // Never start a server of our own: no server means no sources.
    if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        if (context) pa_context_unref(context);
        pa_mainloop_free(loop);
        return sources;
    }
    struct Query {
        std::vector<CaptureDevice>* sources;
        bool done = false;
    } query{&sources};
    pa_operation* op = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!query.done) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (!PA_CONTEXT_IS_GOOD(state)) break;
        // The loop comes by here on each turn once the context is ready; op being set keeps the
        // request from being sent twice.
        if (state == PA_CONTEXT_READY && !op) {
            op = pa_context_get_source_info_list(
                context,
                [](pa_context*, const pa_source_info* info, int eol, void* user) {
                    auto* q = static_cast<Query*>(user);
                    // Positive marks the end of the list, negative an error. Both end the wait,
                    // and info holds no source in either case.
                    if (eol != 0) {
                        q->done = true;
                        return;
                    }
                    if (info && info->name)
                        q->sources->push_back(
                            {info->name, info->description ? info->description : info->name});
                },
                &query);
            if (!op) break;
        }
        // Recomputed on each turn, so a stream of small events cannot stretch the limit.
        // Microseconds are the unit pa_mainloop_prepare takes.
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        if (pa_mainloop_prepare(loop, static_cast<int>(left.count())) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0)
            break;
    }
    // A list cut short by the time limit is no list.
    if (!query.done) sources.clear();
    if (op) {
        // A request still running holds a pointer to query, a local of this function.
        if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
        pa_operation_unref(op);
    }
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return sources;
}

}  // namespace plat
