#pragma once

#include <QImage>
#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

class QSocketNotifier;
struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;

namespace platform {

// One frame of a video stream of the user's PipeWire daemon (a node that a
// screen cast made), read from shared memory: no GPU. PipeWire's loop runs
// on the main thread's event loop, so nothing waits. `taken` is called once:
// with the frame as an opaque picture, or with a null image when the daemon
// is missing, the stream fails or no frame comes within timeoutMs; never
// once the object is gone.
class PipeWireFrame final : public QObject {
    Q_OBJECT

public:
    using Taken = std::function<void(const QImage& frame)>;

    PipeWireFrame(std::uint32_t node, int timeoutMs, Taken taken, QObject* parent = nullptr);
    ~PipeWireFrame() override;

    // Whether a PipeWire daemon answers the user (at once: a local socket).
    static bool daemonAnswers();

    // The stream's events, from PipeWire's callbacks.
    pw_stream* stream() const { return stream_; }
    void formatChosen(std::uint32_t format, int width, int height);
    void frameArrived(const void* pixels, std::uint32_t size, int stride);
    void failed();

private:
    void dispatch();
    void finish(const QImage& frame);
    void release();

    Taken taken_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    void* listener_ = nullptr; // the stream's spa_hook
    QSocketNotifier* notifier_ = nullptr;
    std::uint32_t format_ = 0;
    int width_ = 0;
    int height_ = 0;
    bool frameTaken_ = false; // the first one is the picture
    QTimer deadline_;
};

} // namespace platform
