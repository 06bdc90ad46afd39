/*
 * Builds the real services (clock, timer scheduling, system randomness) and runs one HTTPS GET at
 * a time: a new get() abandons the previous reply, the body is bounded by BoundedAnswer, and each
 * outcome is mapped to exactly one signal.
 */
#include "update/httpfetch.h"

#include "base/clock.h"
#include "diag/boundedanswer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTimer>

UpdateServices UpdateServices::system(const Clock& clock)
{
    UpdateServices services;
    services.clock = &clock;
    services.schedule = [](qint64 seconds, QObject* context, std::function<void()> work) {
        // With a context, the work is dropped if that object is destroyed first.
        QTimer::singleShot(std::chrono::seconds(seconds), context, std::move(work));
    };
    services.random = [] { return QRandomGenerator::system()->generate(); };
    return services;
}

HttpFetch::HttpFetch(const UpdateServices& services, qint64 maxBytes, QObject* parent)
    : QObject(parent), services_(services), maxBytes_(maxBytes), network_(new QNetworkAccessManager(this))
{
}

HttpFetch::~HttpFetch()
{
    if (reply_) {
        // Disconnected before the abort, whose finished signal would otherwise run the handler
        // against an object being destroyed.
        reply_->disconnect(this);
        reply_->abort();
    }
}

void HttpFetch::get(const QUrl& url)
{
    if (reply_) {
        // Disconnected first so the old reply's finished neither clears reply_ nor emits for the
        // new request.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
    if (!url.isValid() || url.scheme() != u"https") {
        // Updates travel encrypted and from a checked server only.
        QTimer::singleShot(0, this, [this] { emit refused(Refusal::NotHttps); });
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(services_.timeoutMs);
    BoundedAnswer::prepare(&request);
    if (!services_.caCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // Added to the default authorities, not replacing them.
        tls.addCaCertificates(services_.caCertificates);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    BoundedAnswer* answer = BoundedAnswer::read(reply, maxBytes_);
    connect(reply, &QNetworkReply::finished, this, [this, reply, answer] {
        // Deleted later because the reply is still emitting finished; reply_ is cleared so the
        // destructor and the next get() leave it alone.
        reply->deleteLater();
        reply_.clear();
        switch (answer->refusal()) {
        case BoundedAnswer::Refusal::None: break;
        case BoundedAnswer::Refusal::Encoded: emit serverFailed(answer->reason()); return;
        case BoundedAnswer::Refusal::TooLarge: emit refused(Refusal::TooLarge); return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // An HTTP status is an answer, whatever it says; only a missing
        // one is a network failure.
        if (!status.isValid()) {
            // Reached with no status, such as a refused connection or a transfer timeout.
            emit failed(reply->errorString());
            return;
        }
        // Any status, such as 404, ends here with its body.
        emit finished(status.toInt(), answer->takeBody());
    });
}
