/*
 * Answers questions about the PulseAudio sinks and reports their changes to one listener. A query
 * takes the loop's lock, connects if needed, starts an asynchronous operation and waits until its
 * callback has filled a struct on the caller's stack. Changes take another path: the server's
 * events arrive on the loop thread, which looks up the sink or the default and queues a report,
 * and a separate thread hands the reports to the listener. The connection is made on demand, and a
 * new one subscribes again while a listener is wanted.
 */
#include <pulse/pulseaudio.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/audio_endpoint.h"
#include "platform/text.h"

namespace plat {
namespace {

enum class Change { kAdded, kRemoved, kDefault, kProperty };

// The id is the sink's name; for a removed sink whose name was never learnt it is the index in
// digits, and for a default change it is empty when the server has no default.
struct Report {
    Change change = Change::kProperty;
    std::wstring id;
};

// Where locks nest, the order is callMutex_, queryMutex_, the loop's lock, reportMutex_. A
// listener called under callMutex_ may start a query, and the loop thread queues reports while it
// holds its own lock, so taking them the other way round could deadlock.
class PulseAudioEndpoints : public AudioEndpoints {
  public:
    explicit PulseAudioEndpoints(int timeoutMs) : timeoutUs_(static_cast<pa_usec_t>(timeoutMs) * 1000) {
        loop_ = pa_threaded_mainloop_new();
        // A loop that cannot start is treated like one that could not be made: loop_ stays null,
        // Locked does nothing and EnsureConnected fails, so queries answer empty.
        if (loop_ && pa_threaded_mainloop_start(loop_) < 0) {
            pa_threaded_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    ~PulseAudioEndpoints() override {
        // The reporting thread may be inside a query that needs the loop: end it first.
        {
            std::lock_guard lock(reportMutex_);
            stopping_ = true;
        }
        reportReady_.notify_all();
        if (reporter_.joinable()) reporter_.join();
        if (!loop_) return;
        pa_threaded_mainloop_lock(loop_);
        DropContext();
        // Stopping waits for the loop thread to end, and that thread needs this lock to get there,
        // so the lock is let go first.
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    std::wstring DefaultEndpointName() override {
        std::lock_guard query(queryMutex_);
        Locked lock(loop_);
        if (!EnsureConnected()) return {};
        std::string sink = QueryDefaultSink();
        return sink.empty() ? std::wstring() : QueryDescription(sink);
    }

    std::wstring EndpointName(const std::wstring& id) override {
        if (id.empty()) return {};
        std::lock_guard query(queryMutex_);
        Locked lock(loop_);
        if (!EnsureConnected()) return {};
        return QueryDescription(WideToUtf8(id));
    }

    std::vector<std::wstring> ActiveEndpointNames() override {
        std::lock_guard query(queryMutex_);
        Locked lock(loop_);
        if (!EnsureConnected()) return {};
        struct Query {
            PulseAudioEndpoints* self;
            std::vector<std::wstring> names;
        } q{this, {}};
        auto cb = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* q = static_cast<Query*>(user);
            // A sink without a description still adds an empty name, so the list keeps one entry
            // per sink reported.
            if (eol == 0 && info) q->names.push_back(Utf8ToWide(info->description ? info->description : ""));
            // The callback runs once per sink with eol 0 and a last time with another value, for
            // the end or an error. Only that last call wakes the waiting query.
            if (eol != 0) pa_threaded_mainloop_signal(q->self->loop_, 0);
        };
        if (!Wait(pa_context_get_sink_info_list(context_, cb, &q))) return {};
        return q.names;
    }

    bool Watch(AudioEndpointEvents* events) override {
        {
            // Waits for a report being handed on, so the old listener is not called afterwards.
            std::lock_guard call(callMutex_);
            events_ = events;
        }
        {
            std::lock_guard lock(reportMutex_);
            // Started by the first listener and kept until destruction; later calls only swap
            // events_.
            if (events && !reporter_.joinable()) reporter_ = std::thread([this] { ReportLoop(); });
        }
        std::lock_guard query(queryMutex_);
        Locked lock(loop_);
        // Set before connecting, so that EnsureConnected subscribes on a new connection. It stays
        // set when connecting fails, and a later query that does connect then starts the reports.
        watching_ = events != nullptr;
        if (!watching_) return true;
        if (!EnsureConnected()) return false;
        // Needed only when the connection was already there from earlier queries; a fresh one has
        // subscribed by now. After Watch(nullptr) the subscription also stays, and ReportLoop
        // discards what it brings.
        if (!subscribed_) Subscribe();
        return true;
    }

  private:
    // The loop's lock for the length of a scope (nothing when the loop could not be made).
    class Locked {
      public:
        explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) {
            if (loop_) pa_threaded_mainloop_lock(loop_);
        }
        ~Locked() {
            if (loop_) pa_threaded_mainloop_unlock(loop_);
        }

      private:
        pa_threaded_mainloop* loop_;
    };

    // Callers hold the loop's lock.
    bool EnsureConnected() {
        if (!loop_) return false;
        if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) return true;
        DropContext();
        context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "KivoPlayer");
        if (!context_) return false;
        pa_context_set_state_callback(
            context_,
            [](pa_context*, void* user) {
                pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(user), 0);
            },
            loop_);
        // Never start a server of our own: no server means no outputs.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            DropContext();
            return false;
        }
        // Also ends on a failed or terminated state, so a refused connection returns at once
        // instead of using up the time limit. The state is checked again below because such an end
        // counts as done too.
        bool ready = WaitUntil([this] {
            pa_context_state_t s = pa_context_get_state(context_);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        });
        if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
            DropContext();
            return false;
        }
        if (watching_) Subscribe();
        return true;
    }

    void DropContext() {
        if (!context_) return;
        // The callbacks go first, because disconnecting changes the state and would call them for
        // a context being dropped.
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
        // The subscription and the sink indexes belong to the old connection; Subscribe fetches
        // both anew.
        subscribed_ = false;
        sinkNames_.clear();
    }

    // Waits on the loop until done() holds, the time limit passes or the connection breaks.
    template <typename Done>
    bool WaitUntil(Done done) {
        struct Timer {
            pa_threaded_mainloop* loop;
            bool fired = false;
        } t{loop_};
        pa_time_event* timer = pa_context_rttime_new(
            context_, pa_rtclock_now() + timeoutUs_,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
                auto* t = static_cast<Timer*>(user);
                t->fired = true;
                pa_threaded_mainloop_signal(t->loop, 0);
            },
            &t);
        while (!done() && !t.fired) pa_threaded_mainloop_wait(loop_);
        if (timer) pa_threaded_mainloop_get_api(loop_)->time_free(timer);
        // Tests once more instead of looking at the timer, so an answer that arrives together with
        // the time limit still counts.
        return done();
    }

    // Waits for an operation; a late answer after the time limit is dropped, never delivered.
    bool Wait(pa_operation* op) {
        if (!op) return false;
        WaitUntil([this, op] {
            return pa_operation_get_state(op) != PA_OPERATION_RUNNING ||
                   !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
        });
        bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

    std::string QueryDefaultSink() {
        struct Query {
            PulseAudioEndpoints* self;
            std::string sink;
        } q{this, {}};
        auto cb = [](pa_context*, const pa_server_info* info, void* user) {
            auto* q = static_cast<Query*>(user);
            // Copied here because the server info is valid only during the callback.
            if (info && info->default_sink_name) q->sink = info->default_sink_name;
            pa_threaded_mainloop_signal(q->self->loop_, 0);
        };
        if (!Wait(pa_context_get_server_info(context_, cb, &q))) return {};
        return q.sink;
    }

    std::wstring QueryDescription(const std::string& sink) {
        struct Query {
            PulseAudioEndpoints* self;
            std::wstring name;
        } q{this, {}};
        auto cb = [](pa_context*, const pa_sink_info* info, int eol, void* user) {
            auto* q = static_cast<Query*>(user);
            // For a sink the server does not know, only the closing call comes, so the name stays
            // empty.
            if (eol == 0 && info && info->description) q->name = Utf8ToWide(info->description);
            if (eol != 0) pa_threaded_mainloop_signal(q->self->loop_, 0);
        };
        if (!Wait(pa_context_get_sink_info_by_name(context_, sink.c_str(), cb, &q))) return {};
        return q.name;
    }

    // Runs on the loop thread from here on: the subscription and its follow-up queries.
    void Subscribe() {
        subscribed_ = true;
        pa_context_set_subscribe_callback(
            context_,
            [](pa_context* c, pa_subscription_event_type_t type, uint32_t index, void* user) {
                static_cast<PulseAudioEndpoints*>(user)->OnEvent(c, type, index);
            },
            this);
        auto none = [](pa_context*, int, void*) {};
        // Not waited for: unref gives up only our reference, and the operation still runs to its
        // end.
        if (pa_operation* op = pa_context_subscribe(
                context_,
                static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                none, nullptr))
            pa_operation_unref(op);
        // Learn the current names, so that a removed output can still be named and only a real
        // change of the default is reported.
        defaultSink_.clear();
        // Tells a default not yet learnt from a server without one; defaultSink_ is empty in both
        // cases.
        haveDefault_ = false;
        RequestServerInfo(false);
        if (pa_operation* op =
                pa_context_get_sink_info_list(context_, &PulseAudioEndpoints::OnSinkKnown, this))
            pa_operation_unref(op);
    }

    // Runs on the loop thread, which must not wait for an answer, so lookups are started here and
    // finish in their own callbacks.
    void OnEvent(pa_context* c, pa_subscription_event_type_t type, uint32_t index) {
        unsigned facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        unsigned kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
            RequestServerInfo(true);
        } else if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
            if (kind == PA_SUBSCRIPTION_EVENT_REMOVE) {
                auto it = sinkNames_.find(index);
                // A removed sink can no longer be looked up, so its name comes from the map. If
                // index 7 was never learnt, the id is "7".
                std::wstring id = it != sinkNames_.end() ? it->second : std::to_wstring(index);
                if (it != sinkNames_.end()) sinkNames_.erase(it);
                Post(Change::kRemoved, id);
                return;
            }
            auto cb = kind == PA_SUBSCRIPTION_EVENT_NEW ? &PulseAudioEndpoints::OnSinkAdded
                                                        : &PulseAudioEndpoints::OnSinkChanged;
            if (pa_operation* op = pa_context_get_sink_info_by_index(c, index, cb, this))
                pa_operation_unref(op);
        }
    }

    void RequestServerInfo(bool report) {
        auto cb = report ? &PulseAudioEndpoints::OnServerInfoReport : &PulseAudioEndpoints::OnServerInfoQuiet;
        if (pa_operation* op = pa_context_get_server_info(context_, cb, this)) pa_operation_unref(op);
    }

    static void OnServerInfoQuiet(pa_context*, const pa_server_info* info, void* user) {
        auto* self = static_cast<PulseAudioEndpoints*>(user);
        if (!info) return;
        self->defaultSink_ = info->default_sink_name ? info->default_sink_name : "";
        self->haveDefault_ = true;
    }

    // A server event does not say what changed, so the new default is compared with the last one.
    // With "a" known, an answer of "a" is silent, while "b" is stored and reported.
    static void OnServerInfoReport(pa_context*, const pa_server_info* info, void* user) {
        auto* self = static_cast<PulseAudioEndpoints*>(user);
        if (!info) return;
        std::string sink = info->default_sink_name ? info->default_sink_name : "";
        if (self->haveDefault_ && sink == self->defaultSink_) return;
        self->defaultSink_ = sink;
        self->haveDefault_ = true;
        self->Post(Change::kDefault, Utf8ToWide(sink));
    }

    static void OnSinkKnown(pa_context*, const pa_sink_info* info, int eol, void* user) {
        if (eol == 0 && info && info->name)
            static_cast<PulseAudioEndpoints*>(user)->sinkNames_[info->index] = Utf8ToWide(info->name);
    }

    // The name is stored before the report is queued, so a later removal finds it. If the sink is
    // gone before the answer comes, no entry arrives and nothing is reported.
    static void OnSinkAdded(pa_context* c, const pa_sink_info* info, int eol, void* user) {
        OnSinkKnown(c, info, eol, user);
        if (eol == 0 && info && info->name)
            static_cast<PulseAudioEndpoints*>(user)->Post(Change::kAdded, Utf8ToWide(info->name));
    }

    static void OnSinkChanged(pa_context* c, const pa_sink_info* info, int eol, void* user) {
        OnSinkKnown(c, info, eol, user);
        if (eol == 0 && info && info->name)
            static_cast<PulseAudioEndpoints*>(user)->Post(Change::kProperty, Utf8ToWide(info->name));
    }

    void Post(Change change, std::wstring id) {
        {
            std::lock_guard lock(reportMutex_);
            // The reporting thread is ending, so nothing would take this report off the queue.
            if (stopping_) return;
            reports_.push_back({change, std::move(id)});
        }
        reportReady_.notify_one();
    }

    // Reports are handed on from a thread of our own, so that a listener may query the server
    // (which cannot be done on the loop thread). The queue's lock is never held during a call:
    // the loop thread takes it while it holds the loop's lock, which a query needs.
    void ReportLoop() {
        while (true) {
            Report r;
            {
                std::unique_lock lock(reportMutex_);
                reportReady_.wait(lock, [this] { return stopping_ || !reports_.empty(); });
                // Stopping wins over waiting reports: those still queued are discarded.
                if (stopping_) return;
                r = std::move(reports_.front());
                reports_.pop_front();
            }
            std::lock_guard call(callMutex_);
            // Reports that come up while no listener is set are discarded, not kept for the next
            // one.
            if (!events_) continue;
            switch (r.change) {
                case Change::kAdded:
                    events_->OnDeviceAdded(r.id);
                    break;
                case Change::kRemoved:
                    events_->OnDeviceRemoved(r.id);
                    break;
                case Change::kDefault:
                    events_->OnDefaultDeviceChanged(r.id);
                    break;
                case Change::kProperty:
                    events_->OnPropertyValueChanged(r.id);
                    break;
            }
        }
    }

    const pa_usec_t timeoutUs_;
    // One query at a time: a wait lets go of the loop's lock, and another caller must not
    // replace the connection under it.
    std::mutex queryMutex_;
    pa_threaded_mainloop* loop_ = nullptr;
    // Guarded by the loop's lock (the loop thread holds it while it runs callbacks).
    pa_context* context_ = nullptr;
    // The wish for reports, which outlives a connection; subscribed_ is true only for the current
    // one.
    bool watching_ = false;
    bool subscribed_ = false;
    std::string defaultSink_;
    bool haveDefault_ = false;
    std::map<uint32_t, std::wstring> sinkNames_;

    // Guards reports_ and stopping_, and the start of reporter_ in Watch.
    std::mutex reportMutex_;
    std::condition_variable reportReady_;
    std::deque<Report> reports_;
    bool stopping_ = false;
    std::mutex callMutex_;  // held while a report is handed on
    // Not owned; read and replaced only under callMutex_.
    AudioEndpointEvents* events_ = nullptr;
    std::thread reporter_;
};

}  // namespace

// Does not contact the server: the first query or Watch connects, so this returns an object even
// where no server runs.
std::unique_ptr<AudioEndpoints> CreatePulseAudioEndpoints(int timeoutMs) {
    return std::make_unique<PulseAudioEndpoints>(timeoutMs);
}

}  // namespace plat
