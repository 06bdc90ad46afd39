#pragma once

#include "scenes/sceneeffectview.h"

#include <QFont>
#include <QImage>
#include <QTimer>

#include <optional>

// The black screen: opaque black with either the presentation timer's
// countdown (total line and progress bar) or the QR code of the shared file
// with an optional password line.
class BlackScreenView final : public SceneEffectView {
    Q_OBJECT

public:
    BlackScreenView(const SceneServices& services, QWidget* parent);

    static constexpr int kRefreshMs = 200;

    void reset() override;
    void blackScreen(bool on, bool timer, bool immediately);
    void updateQrCode(bool immediately);
    void openScreenTimer();
    void closeScreenTimer();
    void timerRefresh();
    void paint(QPainter& painter, const QRect& dirty) override;

    bool screenTimer() const { return screenTimer_; }
    bool isRefreshing() const { return refreshTimer_.isActive(); }
    const QImage& qrCode() const { return qrCode_; }
    const QString& qrPasswd() const { return qrPasswd_; }

    // "mm:ss" below an hour, "hh:mm:ss" from an hour on.
    static QString countdownText(std::uint32_t seconds);
    // "<total label>: <minutes>", minutes rounded down.
    static QString totalText(std::uint32_t durationSeconds);
    // The elapsed share in percent, 0..100; none for a duration of 0.
    static std::optional<double> elapsedShare(std::uint32_t durationSeconds, std::uint32_t remainingSeconds);
    // Side of the QR code on a view of this size: two thirds of the shorter side.
    static int qrSize(QSizeF view);
    static constexpr double kPasswordRaise = 40.0;

    // Where the timer's texts and bar lie for the current time, in r.
    QRectF timerArea(const QRectF& r) const;

private:
    void drawTimer(QPainter& painter, const QRectF& r);
    void drawQrCode(QPainter& painter);
    bool buildQrCode(bool immediately);

    bool screenTimer_ = false;
    QTimer refreshTimer_;
    std::uint32_t screenTimerCount_ = 0;
    QFont timerFont_;
    QRectF lastTimerArea_; // what the last tick drew
    QFont totalFont_;
    QFont passwordFont_;
    QImage qrCode_;
    QString qrPasswd_;
};
