// The player's side of OpenGL mode: the shown picture handed to the host's renderer, and the
// renderer's calls on the host's thread.
#include <cmath>
#include <cstring>

#include "zvFFMpeg/zaZIDazoVezovoz.h"
#include "zvFFMpeg/zvGLRenderer.h"

void zaZIDazoVezovoz::PrepareGLPicture(VideoState* is, Frame* slot, const AVFrame* picture, double pts) {
    // The slot's record is made with the picture the filter graph gave (flips, rotation, burnt-in
    // subtitles), and waits there until the picture is shown.
    if (!gl_state->FrameToUploadFrame(picture, &slot->upload)) return;
    AVStream* video = is->video_stream;
    if (video && !std::isnan(pts) && av_q2d(video->time_base) > 0)
        slot->upload.pts = std::llrint(pts / av_q2d(video->time_base));
    else
        slot->upload.pts = AV_NOPTS_VALUE;
}

void zaZIDazoVezovoz::HandOverGLPicture(VideoState* is) {
    if (!is->picture_queue.rindex_shown) return;
    Frame* shown = frame_queue_peek_last(&is->picture_queue);
    // Moved once: a redraw of the same picture hands nothing over, and the host draws its last.
    if (shown && shown->upload.filled) upload_queue_push(upload_queue, std::move(shown->upload));
}

bool zaZIDazoVezovoz::RenderGLFrame() {
    return gl_state->RenderGLFrame(upload_queue);
}

void zaZIDazoVezovoz::ReleaseGLRenderer() {
    // The decoder side may still convert (the host's window goes while a file plays): only the
    // OpenGL objects go here, the rest with the player.
    gl_state->ReleaseGLObjects();
}

bool zaZIDazoVezovoz::QueueUploadFrame(UploadFrame&& record) {
    return upload_queue_push(upload_queue, std::move(record));
}

bool zaZIDazoVezovoz::WaitUploadFrame(UploadFrame& record) {
    return upload_queue_pop(upload_queue, record);
}

bool zaZIDazoVezovoz::TakeLatestUploadFrame(UploadFrame& record) {
    return upload_queue_pop_latest(upload_queue, record);
}

bool zaZIDazoVezovoz::CopyLastFrame(uint8_t* destination, double* pts) {
    {
        std::lock_guard<std::mutex> lock(frame_copy_mutex);
        if (!last_frame_copy || last_frame_copy_size <= 0 || !destination) return false;
        std::memcpy(destination, last_frame_copy, static_cast<size_t>(last_frame_copy_size));
    }
    if (pts) {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        VideoState* is = video_state;
        *pts = is && frame_queue_nb_remaining(&is->picture_queue) > 0 ? frame_queue_peek(&is->picture_queue)->pts
                                                                       : std::nan("");
    }
    return true;
}
