#include "diag/boundedanswer.h"

#include <QNetworkReply>
#include <QNetworkRequest>

void BoundedAnswer::prepare(QNetworkRequest* request)
{
    // A request with its own Accept-Encoding is one whose answer Qt leaves
    // as it comes.
    request->setRawHeader("Accept-Encoding", "identity");
}

BoundedAnswer* BoundedAnswer::read(QNetworkReply* reply, qint64 maxBytes, Body body)
{
    return new BoundedAnswer(reply, maxBytes, body);
}

BoundedAnswer::BoundedAnswer(QNetworkReply* reply, qint64 maxBytes, Body body)
    : QObject(reply), reply_(reply), maxBytes_(maxBytes), keep_(body)
{
    connect(reply, &QNetworkReply::metaDataChanged, this, &BoundedAnswer::checkEncoding);
    connect(reply, &QNetworkReply::readyRead, this, &BoundedAnswer::collect);
    connect(reply, &QNetworkReply::finished, this, &BoundedAnswer::collect);
}

QString BoundedAnswer::reason() const
{
    switch (refusal_) {
    case Refusal::None: break;
    case Refusal::Encoded:
        return QStringLiteral("the answer is compressed (%1)").arg(QString::fromLatin1(encoding_));
    case Refusal::TooLarge: return QStringLiteral("the answer is larger than %1 bytes").arg(maxBytes_);
    }
    return {};
}

void BoundedAnswer::checkEncoding()
{
    if (refusal_ != Refusal::None)
        return;
    // Asked for identity, a server may still compress; Qt then hands the
    // compressed bytes on, which no client could read.
    const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed();
    if (encoding.isEmpty() || encoding.compare("identity", Qt::CaseInsensitive) == 0)
        return;
    encoding_ = encoding.left(64);
    refuse(Refusal::Encoded);
}

void BoundedAnswer::collect()
{
    checkEncoding();
    if (refusal_ != Refusal::None || !reply_->isOpen())
        return;
    // Counted before it is copied: what is past the cap is never taken.
    if (received_ + reply_->bytesAvailable() > maxBytes_) {
        refuse(Refusal::TooLarge);
        return;
    }
    const QByteArray data = reply_->readAll();
    received_ += data.size();
    if (keep_ == Body::Keep)
        body_ += data;
}

void BoundedAnswer::refuse(Refusal refusal)
{
    refusal_ = refusal;
    body_ = QByteArray();
    // Ends the transfer at once; the reply's finished() follows from here.
    reply_->abort();
}
