#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <sys/stat.h>
#include <thread>

// The private copy a share serves: the file's bytes as they were when it was
// opened, in a file no later write into the original reaches, that no other
// process can open and that no name keeps (gone with its last descriptor,
// however the application ends). A clone where the file system makes one,
// else a copy; a small file is copied at once, a larger one on a thread of
// its own, with its progress. Signals arrive on this object's thread.
class ShareSnapshot final : public QObject {
    Q_OBJECT

public:
    explicit ShareSnapshot(QObject* parent = nullptr);
    ~ShareSnapshot() override; // cancels a copy under way

    // Begins a snapshot of `source`, an open regular file that was as
    // `opened` tells when it was opened, in `folder` (made if missing, the
    // user's own; what an earlier run left there is removed). False, with
    // error(), when it cannot. True: done already (takeFile()), or, for a
    // larger file, running; finished() follows.
    bool start(int source, const struct stat& opened, const QString& folder, qint64 maxCopyBytes);
    // Stops a copy under way at its next piece; its file goes, and no
    // finished() follows.
    void cancel();

    bool isRunning() const { return thread_.joinable(); }
    // The snapshot, the caller's from now on; -1 unless it was made.
    int takeFile();
    QString error() const { return error_; }
    bool fileChanged() const { return fileChanged_; } // while it was read

signals:
    // Bytes copied so far while running, and once more at the end.
    void progress(qint64 copied, qint64 size);
    // The copy on its thread ended; error() is empty if it was made.
    void finished();

private:
    struct Job;

    void finish(quint64 run);
    void keep(Job& job);
    void report();

    std::unique_ptr<Job> job_; // while running
    std::thread thread_;
    quint64 run_ = 0; // tags the end of a copy, so that a cancelled one's is dropped
    qint64 reported_ = -1; // the last progress told
    int file_ = -1;
    QString error_;
    bool fileChanged_ = false;
    QTimer progressTimer_;
};
