#include "settings/flywindowcontroller.h"

#include "base/localizer.h"
#include "settings/appimages.h"
#include "settings/roleaccessible.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int kMinimumWidth = 480;
}

FlyWindowController::FlyWindowController(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FlyWindow"));
    RoleAccessible::assign(this, QAccessible::AlertMessage); // read out as it appears
    setAttribute(Qt::WA_StyledBackground);
    // Clear outside its rounded border, where a compositor shows what is below.
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(appimages::styleSheet()
                  + QStringLiteral("QWidget#FlyWindow { border: 1px solid #3A4452; border-radius: 12px; }"));
    imageDevice_ = new QLabel(this);
    imageDevice_->setFixedSize(56, 56);
    imageWarning_ = new QLabel(this);
    imageWarning_->setPixmap(appimages::pixmap(QStringLiteral("BatteryWarning"), QSize(40, 40), devicePixelRatioF()));
    labelTitle_ = new QLabel(localizedString("FlyLabelWinTitle", "低电量窗口标题"), this);
    labelTitle_->setObjectName(QStringLiteral("Title"));
    labelWarning_ = new QLabel(localizedString("FlyPrompt", "低电量警告信息"), this);
    labelWarning_->setWordWrap(true);
    buttonCancel_ = new QPushButton(localizedString("FlyClose", "关闭"), this);
    // Enter closes the window as Space does.
    buttonCancel_->setAutoDefault(true);
    connect(buttonCancel_, &QPushButton::clicked, this, &FlyWindowController::buttonCancelAction);

    auto* text = new QVBoxLayout;
    text->addWidget(labelTitle_);
    text->addWidget(labelWarning_);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(14);
    row->addWidget(imageDevice_);
    row->addWidget(imageWarning_);
    row->addLayout(text, 1);
    row->addWidget(buttonCancel_, 0, Qt::AlignVCenter);
    setMinimumSize(kMinimumWidth, 96);
    setWindowTitle(labelTitle_->text());
    adjustSize();
}

void FlyWindowController::paintEvent(QPaintEvent*)
{
    // The style sheet's rounded background, drawn by the style itself: a
    // clear window gets no background of the system's.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void FlyWindowController::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        buttonCancelAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FlyWindowController::popup(std::uint32_t type, QScreen* screen)
{
    fill(type);
    if (screen) {
        // 50 points from the right and 30 from the top of that screen.
        const QRect area = screen->geometry();
        move(area.x() + area.width() - width() - 50, area.y() + 30);
    }
}

void FlyWindowController::fill(std::uint32_t type)
{
    static const char* const kKeys[] = {"DeviceTypeMouse", "DeviceTypeKeyboard", "DeviceTypePresenter"};
    if (type > Presenter)
        return;
    const QString key = QLatin1String(kKeys[type]);
    labelTitle_->setText(localizedString(key, QStringLiteral("低电量设备信息")) + u' '
                         + localizedString("FlyLabelWinTitle", "低电量警告信息"));
    deviceImage_ = key;
    setWindowTitle(labelTitle_->text()); // what the window manager and a screen reader name it
    imageDevice_->setPixmap(appimages::pixmap(key, QSize(56, 56), devicePixelRatioF()));
    // The title may be longer in some languages and is never cut: its larger
    // font comes from the style sheet, so it is measured once that applies.
    ensurePolished();
    labelTitle_->setMinimumWidth(labelTitle_->sizeHint().width());
    // The window's own minimum would otherwise win over the layout's, which
    // is measured again for the title's new width.
    layout()->activate();
    setMinimumWidth(std::max(kMinimumWidth, layout()->minimumSize().width()));
    adjustSize();
}
