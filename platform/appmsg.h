// Application messages: (message id, wParam, lParam) posted to a registered window from any
// thread and delivered in order on the UI thread to that window's handler.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

using AppMsgWindow = uintptr_t;  // 0 = none
using AppMsgHandler = std::function<intptr_t(uint32_t msg, uintptr_t wparam, intptr_t lparam)>;

// Registers a handler; the result is never 0. Handlers run on the UI thread only.
AppMsgWindow RegisterAppMsgWindow(AppMsgHandler handler);
// Messages still waiting for the window are dropped; a handler running on the UI thread
// finishes first when this is called elsewhere.
void UnregisterAppMsgWindow(AppMsgWindow window);
bool IsAppMsgWindow(AppMsgWindow window);

// Thread-safe; false when the window is not registered.
bool PostAppMessage(AppMsgWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam);
// Runs the handler on the UI thread and returns its result (0 for an unknown window). From the
// UI thread the handler runs at once; from another thread the caller waits for the UI thread.
intptr_t SendAppMessage(AppMsgWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam);

// The calling thread becomes the UI thread (the first thread that dispatches, by default).
void SetAppMsgUiThread();
bool IsAppMsgUiThread();
// Called (on the posting thread) after each post, so a toolkit can schedule a dispatch.
void SetAppMsgWakeup(std::function<void()> wakeup);
// UI thread: delivers every waiting message in order; returns how many were delivered.
int DispatchAppMessages();
// Waits until a message is waiting or the time is up; true when one is waiting.
bool WaitAppMessages(int timeout_ms);

}  // namespace plat
