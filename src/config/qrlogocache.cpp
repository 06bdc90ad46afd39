#include "config/qrlogocache.h"

#include "diag/logwrite.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace {

const QString kFileName = QStringLiteral("qrLogo.tiff");

QString readSource(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(8192)) : QString();
}

} // namespace

QrLogoCache::QrLogoCache(const QString& cacheFolder, QObject* parent) : QObject(parent), folder_(cacheFolder) {}

QString QrLogoCache::filePath() const { return folder_ + u'/' + kFileName; }
QString QrLogoCache::sourcePath() const { return filePath() + QStringLiteral(".source"); }

void QrLogoCache::drop()
{
    image_ = QImage();
    imageAddress_ = QString();
    failed_ = QString();
    if (QNetworkReply* reply = reply_) {
        reply_ = nullptr;
        reply->abort();
    }
}

void QrLogoCache::removeFile()
{
    QFile::remove(filePath());
    QFile::remove(sourcePath());
}

void QrLogoCache::setAddress(const QString& address, bool changed)
{
    wanted_ = address;
    // The file and the image belong to the previous address; a new logo that
    // fails to arrive must not leave the old one showing.
    if (address.isEmpty() || changed) {
        const bool hadLogo = !image_.isNull() || QFile::exists(filePath());
        drop();
        removeFile();
        if (hadLogo)
            emit imageChanged();
    }
    if (address.isEmpty())
        return;
    failed_ = QString();
    if (!reply_)
        download(address, Purpose::Save);
}

QImage QrLogoCache::image(const QString& address)
{
    if (address.isEmpty())
        return {};
    if (address != wanted_) {
        // Another share now (another receiver): what is held is not its logo.
        wanted_ = address;
        drop();
    }
    if (!image_.isNull() && imageAddress_ == address)
        return image_;
    if (reply_ || address == failed_)
        return {};

    const QString path = filePath();
    if (QFile::exists(path)) {
        if (readSource(sourcePath()) == address) {
            QImageReader reader(path, "tiff");
            const QImage read = reader.read();
            if (!read.isNull()) {
                image_ = read;
                imageAddress_ = address;
                return image_;
            }
            logError(Purpose::Read, reader.errorString());
        }
        removeFile();
    }
    download(address, Purpose::Read);
    return {};
}

void QrLogoCache::logError(Purpose purpose, const QString& reason)
{
    if (purpose == Purpose::Save)
        logWrite("保存二维码Logo到本地错误: %@", reason);
    else
        logWrite("读取二维码Logo错误: %@", reason);
}

void QrLogoCache::download(const QString& address, Purpose purpose)
{
    // The address comes from the share service: fetch it from the web only,
    // never from a local file or resource.
    const QUrl url(address);
    if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http")) {
        failed_ = address;
        logError(purpose, QStringLiteral("unsupported address %1").arg(address));
        return;
    }
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply, address, purpose](qint64 received, qint64) {
        if (received <= kMaxBytes || reply != reply_)
            return;
        reply_ = nullptr;
        failed_ = address;
        logError(purpose, QStringLiteral("the image is larger than %1 bytes").arg(kMaxBytes));
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, address, purpose] { arrived(reply, address, purpose); });
}

void QrLogoCache::arrived(QNetworkReply* reply, const QString& address, Purpose purpose)
{
    reply->deleteLater();
    if (reply != reply_)
        return; // superseded, cancelled or refused
    reply_ = nullptr;

    if (reply->error() != QNetworkReply::NoError) {
        failed_ = address;
        logError(purpose, reply->errorString());
        return;
    }
    const QImage image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        failed_ = address;
        logError(purpose, QStringLiteral("%1 is not an image").arg(address));
        return;
    }
    if (address != wanted_)
        return;
    image_ = image;
    imageAddress_ = address;
    writeFile(image, address);
    emit imageChanged();
}

void QrLogoCache::writeFile(const QImage& image, const QString& address)
{
    QDir().mkpath(folder_);
    // The source first: a file without its source is never believed.
    QFile::remove(sourcePath());
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        logWrite("保存二维码Logo到本地错误: %@", file.errorString());
        return;
    }
    QImageWriter writer(&file, "tiff");
    if (!writer.write(image)) {
        logWrite("保存二维码Logo到本地错误: %@", writer.errorString());
        file.cancelWriting();
        return;
    }
    if (!file.commit()) {
        logWrite("保存二维码Logo到本地错误: %@", file.errorString());
        return;
    }
    QSaveFile source(sourcePath());
    if (!source.open(QIODevice::WriteOnly) || source.write(address.toUtf8()) < 0 || !source.commit())
        logWrite("保存二维码Logo到本地错误: %@", source.errorString());
}
