/*
 * Takes a single frame from a PipeWire video node, with PipeWire's loop driven from Qt's event
 * loop through a socket notifier on the loop's fd. The constructor connects an input stream
 * offering four 4-byte raw formats; the param_changed callback hands the negotiated format to
 * formatChosen(), which checks it and asks for mappable buffers, and each process callback passes
 * the newest buffer to frameArrived(). The first usable frame, a stream error or the deadline each
 * reach finish() by a queued call, which stops the timer, tears everything down through release()
 * and calls `taken` at most once.
 */
#include "platform/wayland/pipewireframe.h"

#include <QSocketNotifier>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <mutex>

// PipeWire's inline helpers and pod builders are C macros: compound literals
// and statement expressions, in our code once expanded.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wc99-extensions"
#pragma clang diagnostic ignored "-Wgnu-statement-expression"
#endif

namespace platform {
namespace {

// Bounds both the size range offered to PipeWire and the size accepted in formatChosen(), so width
// × 4 and stride × height stay small.
constexpr int kLargest = 16384;

// PipeWire's formats name bytes in memory, as QImage's 8-bit ones do on a
// little-endian machine for the red-first order; Format_RGB32 is a word
// 0xAARRGGBB, the blue-first order in memory.
QImage::Format imageFormat(std::uint32_t format)
{
    switch (format) {
    case SPA_VIDEO_FORMAT_BGRx:
    case SPA_VIDEO_FORMAT_BGRA:
        return QImage::Format_RGB32;
    case SPA_VIDEO_FORMAT_RGBx:
    case SPA_VIDEO_FORMAT_RGBA:
        return QImage::Format_RGBX8888;
    // Any other format yields Format_Invalid, which formatChosen() treats as a failure.
    default:
        return QImage::Format_Invalid;
    }
}

PipeWireFrame* frameOf(void* data) { return static_cast<PipeWireFrame*>(data); }

// Only these two states end the attempt; every other transition is ignored, and failed() defers
// the teardown out of the callback.
void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*)
{
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED)
        frameOf(data)->failed();
}

void onParamChanged(void* data, std::uint32_t id, const spa_pod* param)
{
    // A null param (the format being cleared) and params other than the format are ignored.
    if (!param || id != SPA_PARAM_Format)
        return;
    std::uint32_t mediaType = 0;
    std::uint32_t mediaSubtype = 0;
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 || mediaType != SPA_MEDIA_TYPE_video
        || mediaSubtype != SPA_MEDIA_SUBTYPE_raw)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    // The raw values go through unchecked here; formatChosen() rejects unknown formats and
    // out-of-range sizes.
    frameOf(data)->formatChosen(info.format, int(info.size.width), int(info.size.height));
}

void onProcess(void* data)
{
    PipeWireFrame* frame = frameOf(data);
    // Null once release() has run, so a callback arriving after teardown does nothing.
    pw_stream* stream = frame->stream();
    if (!stream)
        return;
    // The newest frame only.
    pw_buffer* newest = nullptr;
    // Drains every queued buffer, handing each older one straight back, so only the latest is read
    // and none is held: with A, B and C queued, A returns when B arrives, B when C arrives, and C
    // is read.
    while (pw_buffer* next = pw_stream_dequeue_buffer(stream)) {
        if (newest)
            pw_stream_queue_buffer(stream, newest);
        newest = next;
    }
    if (!newest)
        return;
    const spa_buffer* buffer = newest->buffer;
    if (buffer && buffer->n_datas > 0) {
        const spa_data& plane = buffer->datas[0];
        const spa_chunk* chunk = plane.chunk;
        // The bounds are tested as size against maxsize minus offset, with offset checked first,
        // so no sum can wrap; a chunk outside its mapping or marked corrupted is skipped.
        if (plane.data && chunk && chunk->size > 0 && (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) == 0
            && chunk->offset < plane.maxsize && chunk->size <= plane.maxsize - chunk->offset)
            frame->frameArrived(static_cast<const char*>(plane.data) + chunk->offset, chunk->size, chunk->stride);
    }
    // The buffer goes back to the stream whether or not it was used; frameArrived() has already
    // copied the pixels.
    pw_stream_queue_buffer(stream, newest);
}

pw_stream_events streamEvents()
{
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    return events;
}

// Built once with static storage, since the stream keeps the pointer for as long as its listener
// is attached.
const pw_stream_events kStreamEvents = streamEvents();

void initialisePipeWire()
{
    static std::once_flag initialised;
    // pw_init runs once per process, whether daemonAnswers() or a constructor comes first.
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// Connects a throwaway loop and context and reports whether a core came back; whatever was created
// is destroyed in reverse order before returning.
bool PipeWireFrame::daemonAnswers()
{
    initialisePipeWire();
    pw_loop* loop = pw_loop_new(nullptr);
    if (!loop)
        return false;
    pw_context* context = pw_context_new(loop, nullptr, 0);
    pw_core* core = context ? pw_context_connect(context, nullptr, 0) : nullptr;
    const bool answers = core != nullptr;
    if (core)
        pw_core_disconnect(core);
    if (context)
        pw_context_destroy(context);
    pw_loop_destroy(loop);
    return answers;
}

PipeWireFrame::PipeWireFrame(std::uint32_t node, int timeoutMs, Taken taken, QObject* parent)
    : QObject(parent), taken_(std::move(taken))
{
    initialisePipeWire();
    // The deadline starts before anything else, so it covers the whole attempt, including a daemon
    // that never sends a frame.
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({}); });
    deadline_.start(timeoutMs);

    loop_ = pw_loop_new(nullptr);
    context_ = loop_ ? pw_context_new(loop_, nullptr, 0) : nullptr;
    core_ = context_ ? pw_context_connect(context_, nullptr, 0) : nullptr;
    if (core_)
        stream_ = pw_stream_new(core_, "presenter-magnifier",
                                pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                  PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    // A failure at any step up to here is reported by a zero-length timer, so `taken` is never
    // called from inside the constructor.
    if (!stream_) {
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    // Kept on the heap behind a void* so the header needs no SPA types; release() frees it only
    // after the stream it listens to is gone.
    auto* hook = new spa_hook{};
    listener_ = hook;
    pw_stream_add_listener(stream_, hook, &kStreamEvents, this);

    // Raw pixels of four bytes, in shared memory, at any size.
    std::uint8_t space[1024];
    // The pod lives in this stack buffer and is only read during pw_stream_connect below.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    // Each range gives a default first: 1920×1080 within 1×1 to kLargest square, and 30 fps within
    // 0 to 1000.
    const spa_rectangle size{1920, 1080};
    const spa_rectangle smallest{1, 1};
    const spa_rectangle largest{kLargest, kLargest};
    const spa_fraction rate{30, 1};
    const spa_fraction slowest{0, 1};
    const spa_fraction fastest{1000, 1};
    const spa_pod* format = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)));
    const spa_pod* params[] = {format};
    // AUTOCONNECT links to the given node, and MAP_BUFFERS makes PipeWire map each buffer so
    // plane.data is readable in onProcess().
    if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, node,
                          static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
                          params, 1)
        != 0) {
        QTimer::singleShot(0, this, [this] { finish({}); });
        return;
    }
    // PipeWire's loop, run from ours.
    notifier_ = new QSocketNotifier(pw_loop_get_fd(loop_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PipeWireFrame::dispatch);
    // What the connection sent already.
    QTimer::singleShot(0, this, &PipeWireFrame::dispatch);
}

void PipeWireFrame::dispatch()
{
    // After release() the loop is gone, so a pending singleShot or notifier signal does nothing.
    if (!loop_)
        return;
    pw_loop_enter(loop_);
    // A timeout of 0 handles only what is already pending and never blocks Qt's event loop.
    pw_loop_iterate(loop_, 0);
    pw_loop_leave(loop_);
}

PipeWireFrame::~PipeWireFrame() { release(); }

void PipeWireFrame::formatChosen(std::uint32_t format, int width, int height)
{
    // An unsupported format or a size outside 1 to kLargest ends the attempt instead of waiting
    // for frames that frameArrived() could not read.
    if (imageFormat(format) == QImage::Format_Invalid || width <= 0 || height <= 0 || width > kLargest
        || height > kLargest) {
        failed();
        return;
    }
    format_ = format;
    width_ = width;
    height_ = height;
    // Buffers in memory we can map, not on a GPU.
    std::uint8_t space[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod* buffers = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    const spa_pod* params[] = {buffers};
    pw_stream_update_params(stream_, params, 1);
}

void PipeWireFrame::frameArrived(const void* pixels, std::uint32_t size, int stride)
{
    // Ignored after `taken` was consumed, before any format was chosen (format_ is still 0), or
    // once a frame is already on its way.
    if (!taken_ || format_ == 0 || frameTaken_)
        return;
    const QImage::Format format = imageFormat(format_);
    // Done in 64 bits so a large stride cannot overflow; for 1920×1080 the stride must be at least
    // 7680 and 7680 × 1080 = 8294400 bytes must fit in the chunk.
    if (stride < width_ * 4 || qint64(stride) * height_ > qint64(size))
        return; // a frame smaller than its format says: wait for the next
    // copy() detaches the picture from PipeWire's buffer, which onProcess() hands back right after
    // this returns.
    QImage frame = QImage(static_cast<const uchar*>(pixels), width_, height_, stride, format)
                       .copy()
                       .convertToFormat(QImage::Format_RGB32);
    // The unused byte may hold anything; a screen is opaque.
    for (int y = 0; y < frame.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            line[x] |= 0xff000000u;
    }
    // Not from inside PipeWire's callback: the stream goes with this object.
    frameTaken_ = true;
    QMetaObject::invokeMethod(this, [this, frame] { finish(frame); }, Qt::QueuedConnection);
}

void PipeWireFrame::failed()
{
    // May be called more than once; every call after the first reaches a finish() with `taken`
    // already cleared.
    QMetaObject::invokeMethod(this, [this] { finish({}); }, Qt::QueuedConnection);
}

void PipeWireFrame::finish(const QImage& frame)
{
    // Stopped first, so the deadline cannot fire a second finish() once this one has begun.
    deadline_.stop();
    release();
    // The exchange empties `taken_` before calling it, so the deadline, a queued failure and a
    // queued frame together still produce one call.
    if (const Taken taken = std::exchange(taken_, nullptr))
        taken(frame);
}

void PipeWireFrame::release()
{
    // The notifier goes first, so no dispatch() can run against the objects being destroyed.
    delete notifier_;
    notifier_ = nullptr;
    if (stream_) {
        // The stream is destroyed before its hook is freed, then core, context and loop in the
        // reverse order of their creation.
        pw_stream_destroy(stream_);
        stream_ = nullptr;
    }
    delete static_cast<spa_hook*>(listener_);
    listener_ = nullptr;
    if (core_) {
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    if (context_) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pw_loop_destroy(loop_);
        loop_ = nullptr;
    }
}

} // namespace platform
