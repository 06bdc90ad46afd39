#include "config/qrlogocache.h"

#include "diag/boundedanswer.h"
#include "diag/logwrite.h"
#include "platform/regularfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>

namespace {

const QString kFileName = QStringLiteral("qrLogo.tiff");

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

    const QImage read = readFile(address);
    if (!read.isNull()) {
        image_ = read;
        imageAddress_ = address;
        return image_;
    }
    download(address, Purpose::Read);
    return {};
}

QImage QrLogoCache::readFile(const QString& address)
{
    // Only an existence check by name; whatever stands there is then opened
    // without blocking and read only if it is a regular file of sane size.
    if (!QFileInfo::exists(filePath()))
        return {};
    QByteArray source;
    const regularfile::Result sourceRead = regularfile::read(sourcePath(), kMaxSourceBytes, &source);
    QByteArray bytes;
    regularfile::Result fileRead = regularfile::Result::Missing;
    QImage image;
    if (sourceRead == regularfile::Result::Ok && QString::fromUtf8(source) == address) {
        fileRead = regularfile::read(filePath(), kMaxFileBytes, &bytes);
        if (fileRead == regularfile::Result::Ok) {
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, "tiff");
            image = reader.read();
            if (image.isNull())
                logError(Purpose::Read, reader.errorString());
        }
    }
    // A missing source only means the file is not believed (another share, or
    // a write that did not finish); anything else is a damaged cache.
    if (sourceRead != regularfile::Result::Ok && sourceRead != regularfile::Result::Missing)
        logError(Purpose::Read, regularfile::describe(sourceRead, sourcePath(), kMaxSourceBytes));
    else if (fileRead != regularfile::Result::Ok && fileRead != regularfile::Result::Missing)
        logError(Purpose::Read, regularfile::describe(fileRead, filePath(), kMaxFileBytes));
    if (image.isNull())
        removeFile();
    return image;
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
    BoundedAnswer::prepare(&request);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    BoundedAnswer* answer = BoundedAnswer::read(reply, kMaxBytes);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, answer, address, purpose] { arrived(reply, answer, address, purpose); });
}

void QrLogoCache::arrived(QNetworkReply* reply, BoundedAnswer* answer, const QString& address, Purpose purpose)
{
    reply->deleteLater();
    if (reply != reply_)
        return; // superseded or cancelled
    reply_ = nullptr;

    if (answer->refusal() != BoundedAnswer::Refusal::None) {
        failed_ = address;
        logError(purpose, answer->reason());
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        failed_ = address;
        logError(purpose, reply->errorString());
        return;
    }
    const QImage image = QImage::fromData(answer->takeBody());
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
    // Encoded first: a file that would be refused when read back is not kept.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image)) {
        logWrite("保存二维码Logo到本地错误: %@", writer.errorString());
        return;
    }
    if (bytes.size() > kMaxFileBytes) {
        logWrite("保存二维码Logo到本地错误: %@", QStringLiteral("the image is larger than %1 bytes as TIFF").arg(kMaxFileBytes));
        return;
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        logWrite("保存二维码Logo到本地错误: %@", file.errorString());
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
