/*
 * Paints the black-screen effect in one of two modes: a countdown with the total time and a
 * progress bar, or a QR code with an optional password line below it. blackScreen() picks the
 * mode. In timer mode a refresh timer repaints only the countdown area each tick and starts the
 * alarm sound once the remaining time reaches zero. Remaining seconds, the saved duration, the QR
 * settings and the alarm all come from the shared services. The QR image is built on demand and
 * cached until it is rebuilt.
 */
#include "scenes/blackscreenview.h"

#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "scenes/qrcodeimage.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

// The refresh timer only starts in timer mode.
BlackScreenView::BlackScreenView(const SceneServices& services, QWidget* parent) : SceneEffectView(services, parent)
{
    refreshTimer_.setInterval(kRefreshMs);
    connect(&refreshTimer_, &QTimer::timeout, this, &BlackScreenView::timerRefresh);
}

// Fonts come from the system font at fixed pixel sizes; the base reset runs last.
void BlackScreenView::reset()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    timerFont_ = system;
    timerFont_.setPixelSize(160);
    totalFont_ = system;
    totalFont_.setPixelSize(24);
    passwordFont_ = system;
    passwordFont_.setPixelSize(40);
    qrPasswd_.clear();
    SceneEffectView::reset();
}

QString BlackScreenView::countdownText(std::uint32_t t)
{
    // For example, 125 gives "02:05" and 3725 gives "01:02:05".
    const std::uint32_t h = t / 3600, m = (t % 3600) / 60, s = t % 60;
    if (t < 3600)
        return QString::asprintf("%02u:%02u", m, s);
    return QString::asprintf("%02u:%02u:%02u", h, m, s);
}

QString BlackScreenView::totalText(std::uint32_t duration)
{
    // Whole minutes, rounded down: 150 s shows 2.
    return QStringLiteral("%1: %2").arg(localizedString("LabelTotalTime", "总时间（分钟）")).arg(duration / 60);
}

// The percentage of d already used, clamped to 0 to 100; for example d = 600 and t = 150 give 75.
// There is no value when d is 0.
std::optional<double> BlackScreenView::elapsedShare(std::uint32_t d, std::uint32_t t)
{
    if (d == 0)
        return std::nullopt;
    const double p = (static_cast<double>(d) - static_cast<double>(t)) * 100.0 / static_cast<double>(d);
    return std::clamp(p, 0.0, 100.0);
}

// Two thirds of the shorter side, for example 720 on a 1920x1080 view.
int BlackScreenView::qrSize(QSizeF view) { return static_cast<int>(2 * std::min(view.width(), view.height()) / 3); }

void BlackScreenView::blackScreen(bool on, bool timer, bool immediately)
{
    if (on && timer) {
        screenTimer_ = true;
        openScreenTimer();
    } else if (on) {
        screenTimer_ = false;
        updateQrCode(immediately);
    } else {
        screenTimer_ = false;
        closeScreenTimer();
    }
    invalidate();
}

void BlackScreenView::openScreenTimer()
{
    if (!refreshTimer_.isActive())
        refreshTimer_.start();
    // Starting from 0 keeps the first tick from sounding the alarm.
    screenTimerCount_ = 0;
}

void BlackScreenView::closeScreenTimer()
{
    refreshTimer_.stop();
    if (services_.alarm)
        services_.alarm->stop();
}

void BlackScreenView::timerRefresh()
{
    const std::uint32_t t = services_.remainingSeconds ? services_.remainingSeconds() : 0;
    // Sounds only when the time goes from nonzero to zero; stopping first restarts a sound that is
    // already playing.
    if (screenTimerCount_ != 0 && t == 0 && services_.alarm) {
        services_.alarm->stop();
        logWrite("屏幕计时时间到");
        services_.alarm->start();
    }
    screenTimerCount_ = t;
    // A tick changes the texts and the bar only; the old ones may have been
    // wider.
    const QRectF area = timerArea(rect());
    // The region covers both the area painted last and the new one, so text that got narrower
    // leaves no trace.
    invalidate(QRegion(lastTimerArea_.toAlignedRect()) + area.toAlignedRect());
}

QRectF BlackScreenView::timerArea(const QRectF& r) const
{
    const std::uint32_t t = services_.remainingSeconds ? services_.remainingSeconds() : 0;
    const auto d = static_cast<std::uint32_t>(std::max<qint64>(services_.config->timerDuration(), 0));
    const QFontMetricsF timerMetrics(timerFont_);
    const QFontMetricsF totalMetrics(totalFont_);
    const double th = timerMetrics.height();
    const double th2 = totalMetrics.height();
    const double top = (r.height() - th) / 2;
    // Must match the layout in drawTimer(); the height adds the total line, the 8 and 6 gaps and
    // the 24-high bar.
    const double width = std::max(timerMetrics.horizontalAdvance(countdownText(t)),
                                  totalMetrics.horizontalAdvance(totalText(d)));
    // Glyphs may stand out of their advance a little.
    const double margin = timerMetrics.averageCharWidth();
    return QRectF(r.x() + (r.width() - width) / 2 - margin, top - 8 - th2 - margin, width + 2 * margin,
                  th2 + 8 + th + 6 + 24 + 2 * margin);
}

bool BlackScreenView::buildQrCode(bool immediately)
{
    LocalConfig& config = *services_.config;
    const QString url = config.qrUrl();
    // Without immediately, an empty URL or QR mode 2 clears the code and returns false; with it,
    // the code is built in all cases.
    if (!immediately && (url.isEmpty() || config.qrMode() == 2)) {
        qrCode_ = QImage();
        qrPasswd_ = QString();
        return false;
    }
    qrPasswd_ = config.qrPassword();
    const qreal dpr = devicePixelRatioF();
    const QImage logo = config.qrLogoImage();
    // Built at the view's device pixel ratio, with the logo when one is configured.
    qrCode_ = logo.isNull() ? QrCodeImage::generate(url, qrSize(size()), Qt::black, Qt::white, dpr)
                            : QrCodeImage::withLogo(url, logo, qrSize(size()), dpr);
    return true;
}

void BlackScreenView::updateQrCode(bool immediately)
{
    // A code that goes (its share ended) must leave the screen too.
    const bool shown = !qrCode_.isNull();
    if (buildQrCode(immediately) || shown)
        invalidate();
}

void BlackScreenView::paint(QPainter& painter, const QRect& dirty)
{
    // Source mode writes opaque black whatever the backing held; normal blending is restored for
    // the drawing that follows.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(dirty, Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (screenTimer_)
        drawTimer(painter, rect());
    else
        drawQrCode(painter);
}

// Laid out from the centre: the countdown, the total line 8 points above it,
// the progress bar 6 points below it, as wide as the countdown text.
void BlackScreenView::drawTimer(QPainter& painter, const QRectF& r)
{
    // Kept so the next tick also repaints where this frame drew.
    lastTimerArea_ = timerArea(r);
    const std::uint32_t t = services_.remainingSeconds ? services_.remainingSeconds() : 0;
    const QString countdown = countdownText(t);
    const QFontMetricsF timerMetrics(timerFont_);
    const double tw = timerMetrics.horizontalAdvance(countdown);
    const double th = timerMetrics.height();
    const double H = r.height();
    const double top = (H - th) / 2;

    painter.setPen(Qt::white);
    painter.setFont(timerFont_);
    painter.drawText(QRectF(r.x(), top, r.width(), th), Qt::AlignHCenter | Qt::AlignTop, countdown);

    const auto d = static_cast<std::uint32_t>(std::max<qint64>(services_.config->timerDuration(), 0));
    const QFontMetricsF totalMetrics(totalFont_);
    const double th2 = totalMetrics.height();
    painter.setFont(totalFont_);
    painter.drawText(QRectF(r.x(), top - 8 - th2, r.width(), th2), Qt::AlignHCenter | Qt::AlignTop, totalText(d));

    const std::optional<double> p = elapsedShare(d, t);
    if (!p)
        return; // no duration, no bar
    const double x0 = r.x() + (r.width() - tw) / 2;
    const double y0 = top + th + 6;
    // The grey part covers the used share and the green part the rest: with p = 75 and a countdown
    // 400 wide, 300 are grey and 100 green.
    painter.fillRect(QRectF(x0, y0, tw * *p / 100, 24), QColor::fromRgbF(0.5f, 0.5f, 0.5f));
    painter.fillRect(QRectF(x0 + tw * *p / 100, y0, (100 - *p) * tw / 100, 24), QColor(Qt::green));
}

void BlackScreenView::drawQrCode(QPainter& painter)
{
    // Built on the first paint when no code was cached.
    if (qrCode_.isNull() && !buildQrCode(false))
        return;
    if (qrCode_.isNull())
        return;
    const double S = qrSize(size());
    const double x = (width() - S) / 2;
    double y = (height() - S) / 2;
    if (!qrPasswd_.isEmpty()) {
        // Raised so that the password line drawn 10 points below the code stays centred with it.
        y -= kPasswordRaise;
        const QString text = localizedString("LabelPassword", "密码") + u' ' + qrPasswd_;
        painter.setPen(Qt::white);
        painter.setFont(passwordFont_);
        painter.drawText(QRectF(x, y + S + 10, S, 50), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    painter.drawImage(QRectF(x, y, S, S), qrCode_);
}
