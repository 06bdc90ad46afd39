#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

class BoundedAnswer;
class QNetworkAccessManager;
class QNetworkReply;

// The logo in the middle of the QR code: downloaded in the background from
// the address the share service gave, held in memory and kept in the cache
// folder as "qrLogo.tiff". Beside the file, "qrLogo.tiff.source" names the
// address it came from, so that another receiver's share (another address)
// never shows this one's logo, also after a restart.
class QrLogoCache final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;
    // The files are read only when they are regular files within these
    // sizes: an uncompressed TIFF of a logo stays well below the first, an
    // address well below the second.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxSourceBytes = 8192;
    static constexpr int kTimeoutMs = 30000;

    explicit QrLogoCache(const QString& cacheFolder, QObject* parent = nullptr);

    QString filePath() const;
    QString sourcePath() const;

    // The stored address became `address`. A different one drops the image
    // and the file of the old one; then the new one is fetched.
    void setAddress(const QString& address, bool changed);
    // The image of that address; null while there is none (yet), in which
    // case it is read from the file or fetched, once.
    QImage image(const QString& address);
    // Forgets the image in memory and any download (the file stays).
    void drop();

signals:
    void imageChanged();

private:
    enum class Purpose { Save, Read };

    void download(const QString& address, Purpose purpose);
    void arrived(QNetworkReply* reply, BoundedAnswer* answer, const QString& address, Purpose purpose);
    void logError(Purpose purpose, const QString& reason);
    // The cached image of `address`, or null (then the files are removed).
    QImage readFile(const QString& address);
    void writeFile(const QImage& image, const QString& address);
    void removeFile();

    QString folder_;
    QString wanted_;       // the address whose image counts
    QImage image_;
    QString imageAddress_; // where image_ came from
    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_; // the one download that still counts
    QString failed_;                // not fetched again until set anew
};
