#include "settings/keytabviewcontroller.h"

#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "receiver/usbhid.h"
#include "settings/appimages.h"
#include "settings/customwindowcontroller.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

struct UpDownEntry {
    const char* upKey;
    const char* upDefault;
    const char* downKey;
    const char* downDefault;
};
constexpr UpDownEntry kUpDown[] = {
    {"KeyUpDownPgup", "上一页", "KeyUpDownPgDown", "下一页"},
    {"KeyUpDownUp", "上", "KeyUpDownDown", "下"},
    {"KeyUpDownLeft", "左", "KeyUpDownRight", "右"},
    {"KeyUpDownPrevTrack", "上一曲", "KeyUpDownNextTrack", "下一曲"},
};

// The item title of a function; a captured combination as a Linux user reads it.
QString itemTitle(const HotKey& hotKey)
{
    if (hotKey.Name() == u"Customized") {
        const QString combination = hotKey.getCustomizedName();
        const QString name = localizedString("HotkeyCustomized", "Customized");
        return combination == u"None" ? name
                                      : name + QStringLiteral(" (") + CustomWindowController::readable(combination) + u')';
    }
    return hotKey.getResourceName();
}

QLabel* rowTitle(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("FieldTitle"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QLabel* note(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("Muted"));
    label->setWordWrap(true);
    return label;
}

} // namespace

KeyTabViewController::KeyTabViewController(const SettingsContext& context, QWidget* parent)
    : TabViewController(context, parent),
      customWindow_(new CustomWindowController(*context.config, context.monitors, this))
{
    customWindow_->hide();
    runModal = [](CustomWindowController& dialog) { return dialog.exec(); };
    showAlert = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, this);
        box.setStyleSheet(appimages::styleSheet());
        box.addButton(localizedString("PromptOk", "好"), QMessageBox::AcceptRole);
        box.exec();
    };

    buttonPressUp_ = new QComboBox(this);
    buttonPressDown_ = new QComboBox(this);
    labelSelectMarkup_ = note(this);
    buttonLaserMode_ = new QComboBox(this);
    buttonLaserDClick_ = new QComboBox(this);
    labelDigiSelect_ = new QLabel(this);
    labelDigiSelect_->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 14px;"));
    labelDigiMode_ = note(this);
    labelZoomCircle_ = note(this);
    buttonUpDownSelect_ = new QComboBox(this);
    labelUpDownSelect_ = new QLabel(this);
    for (QLabel*& title : rowTitles_)
        title = rowTitle(this);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(12);
    int row = 0;
    grid->addWidget(rowTitles_[0], row, 0);
    grid->addWidget(buttonPressUp_, row++, 1);
    grid->addWidget(rowTitles_[1], row, 0);
    grid->addWidget(buttonPressDown_, row++, 1);
    grid->addWidget(labelSelectMarkup_, row++, 1);
    grid->addWidget(rowTitles_[2], row, 0);
    auto* laser = new QVBoxLayout;
    laser->setSpacing(8);
    laser->addWidget(labelDigiSelect_);
    laser->addWidget(buttonLaserMode_);
    laser->addWidget(buttonLaserDClick_);
    laser->addWidget(labelDigiMode_);
    laser->addWidget(labelZoomCircle_);
    grid->addLayout(laser, row++, 1);
    grid->addWidget(rowTitles_[3], row, 0);
    auto* upDown = new QHBoxLayout;
    upDown->addWidget(buttonUpDownSelect_);
    upDown->addSpacing(12);
    upDown->addWidget(labelUpDownSelect_, 1);
    grid->addLayout(upDown, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("Card"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setLayout(grid);
    grid->setContentsMargins(20, 16, 20, 16);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(card);

    connect(buttonPressUp_, &QComboBox::activated, this, [this] { buttonPressAction(0); });
    connect(buttonPressDown_, &QComboBox::activated, this, [this] { buttonPressAction(1); });
    connect(buttonLaserMode_, &QComboBox::activated, this, &KeyTabViewController::buttonLaserModeAction);
    connect(buttonLaserDClick_, &QComboBox::activated, this, &KeyTabViewController::buttonLaserDclickAction);
    connect(buttonUpDownSelect_, &QComboBox::activated, this, &KeyTabViewController::buttonUpDownSelectAction);
    loadResource();
}

KeyTabViewController::~KeyTabViewController() = default;

const HotKey* KeyTabViewController::itemHotKey(std::int32_t index, int item) const
{
    const QList<HotKey>& items = buttonItems_[index];
    return item >= 0 && item < items.size() ? &items[item] : nullptr;
}

QString KeyTabViewController::selectedName(std::int32_t index) const
{
    const HotKey* hotKey = itemHotKey(index, pressPopUp(index)->currentIndex());
    return hotKey ? hotKey->Name() : QString();
}

void KeyTabViewController::setFirmwareVersion(std::uint32_t version)
{
    firmwareVersion_ = version >> 8;
    productType_ = version & 0xFF;
    loadResource();
}

void KeyTabViewController::reconfigureCustomKey()
{
    shortcutConfiguration(buttonPressUp_, 0);
    shortcutConfiguration(buttonPressDown_, 1);
    loadResource();
}

void KeyTabViewController::shortcutConfiguration(QComboBox* popUp, std::int32_t index)
{
    const std::optional<QList<HotKey>> list = context_.config->getHotKeys(index, context_.hid->getVersion());
    if (!list)
        return;
    const QSignalBlocker block(popUp);
    popUp->clear();
    buttonItems_[index] = *list;
    const QString assigned = context_.config->getShortcut(index);
    int markup = -1;
    int selected = -1;
    for (int i = 0; i < list->size(); ++i) {
        const HotKey& hotKey = list->at(i);
        popUp->addItem(itemTitle(hotKey));
        if (hotKey.Name() == u"SelfMarkup" || (markup < 0 && hotKey.Name() == u"Markup"))
            markup = i;
        if (hotKey.Name() == assigned)
            selected = i;
    }
    // An assignment no longer offered shows markup or the first item; it stays stored.
    if (selected < 0)
        selected = markup > 0 ? markup : 0;
    popUp->setCurrentIndex(selected);
}

void KeyTabViewController::syncMarkup(QComboBox* popUp, std::int32_t index, const QString& markup)
{
    if (selectedName(index) != markup) {
        context_.config->setShortcut(index, markup);
        shortcutConfiguration(popUp, index);
    }
}

void KeyTabViewController::resetMarkup(QComboBox* popUp, std::int32_t index)
{
    const QString name = selectedName(index);
    if (name == u"Markup" || name == u"SelfMarkup") {
        context_.config->setShortcut(index, QStringLiteral("None"));
        shortcutConfiguration(popUp, index);
    }
}

int KeyTabViewController::runModalCustomWindow(std::int32_t index)
{
    if (QWidget* window = this->window()) {
        QRect frame = customWindow_->frameGeometry();
        frame.moveCenter(window->frameGeometry().center());
        customWindow_->move(frame.topLeft());
    }
    customWindow_->start(index);
    return runModal(*customWindow_);
}

void KeyTabViewController::buttonPressAction(std::int32_t index)
{
    QComboBox* popUp = pressPopUp(index);
    const std::int32_t other = 1 - index;
    QComboBox* otherPopUp = pressPopUp(other);
    const HotKey* chosen = itemHotKey(index, popUp->currentIndex());
    if (!chosen)
        return;
    const HotKey hotKey = *chosen; // the pop-up may be refilled below
    LocalConfig& config = *context_.config;
    if (hotKey.Name() == u"Customized") {
        if (runModalCustomWindow(index) != 1) {
            shortcutConfiguration(popUp, index);
            return;
        }
        config.setShortcut(index, QStringLiteral("Customized"));
        shortcutConfiguration(popUp, index);
        resetMarkup(otherPopUp, other);
        labelSelectMarkup_->hide();
    } else {
        config.setCustomKey(index, QStringLiteral("None"));
        config.setShortcut(index, hotKey.Name());
        // The down key's pop-up shows the cleared combination at once.
        if (index == 1)
            shortcutConfiguration(popUp, index);
        if (hotKey.Name() == u"Markup") {
            syncMarkup(otherPopUp, other, hotKey.Name());
            showMarkupNote(QStringLiteral("Markup"), "PPT标注");
        } else if (hotKey.Name() == u"SelfMarkup") {
            syncMarkup(otherPopUp, other, hotKey.Name());
            showMarkupNote(QStringLiteral("SelfMarkup"), "全时标注");
        } else {
            resetMarkup(otherPopUp, other);
            labelSelectMarkup_->hide();
        }
    }
    context_.hid->setSelfDefinedKey();
    if (index == 0)
        logWrite("长按上键: %@", hotKey.getResourceName());
    else
        logWrite("长按下键: %@", hotKey.getResourceName());
}

void KeyTabViewController::showMarkupNote(const QString& name, const char* markupDefault)
{
    labelSelectMarkup_->setText(name == u"Markup" ? localizedString("LabelMarkup", markupDefault)
                                                  : localizedString("LabelSelfMarkup", markupDefault));
    labelSelectMarkup_->show();
}

void KeyTabViewController::buttonLaserModeAction()
{
    logWrite("数码激光模式: %@", buttonLaserMode_->currentText());
    const bool traditional = buttonLaserMode_->currentIndex() != 0;
    context_.config->setDigiLaserKeyFunc(traditional);
    if (traditional)
        showAlert(localizedString("Info", "警告"), localizedString("SelectLaserTransmitter", "选择传统红光提示"));
    loadResource();
    context_.hid->setSelfDefinedKey();
}

void KeyTabViewController::buttonLaserDclickAction()
{
    logWrite("激光按钮双击: %@", buttonLaserDClick_->currentText());
    context_.config->setDigiLaserKeyDClickFunc(buttonLaserDClick_->currentIndex() != 0);
    context_.hid->setSelfDefinedKey();
}

void KeyTabViewController::buttonUpDownSelectAction()
{
    logWrite("上下按键选择: %@", buttonUpDownSelect_->currentText());
    const int index = buttonUpDownSelect_->currentIndex();
    context_.config->setUpDownKeyConfiguration(index);
    labelUpDownSelect_->setText(localizedString(kUpDown[index].downKey, kUpDown[index].downDefault));
    loadResource();
    context_.hid->setSelfDefinedKey();
}

void KeyTabViewController::loadResource()
{
    loadResourceCommon();
    struct Row {
        std::uint32_t below;
        const char* key;
        const char* text;
        bool offered;
    };
    static constexpr Row kRows[] = {
        {32, "TextKeyDigitOnlyKey", "点击：超链接切换\n长按：进入超链接", false},
        {64, "TextKeyDigitMouse", "点击：鼠标左键\n长按：鼠标移动", false},
        {96, "TextKeyDigitOnlyLaser", "点击：鼠标左键\n双击：\n长按：进入数码场景", false},
        {UINT32_MAX, "TextKeyDigit", "点击：鼠标左键\n长按：进入数字光圈", true},
    };
    for (const Row& row : kRows) {
        if (firmwareVersion_ < row.below || row.below == UINT32_MAX) {
            loadResourceDigi(localizedString(row.key, row.text), row.offered);
            break;
        }
    }
}

void KeyTabViewController::loadResourceCommon()
{
    rowTitles_[0]->setText(localizedString("LabelLongPressUp", "长按上键"));
    rowTitles_[1]->setText(localizedString("LabelLongPressDown", "长按下键"));
    rowTitles_[2]->setText(localizedString("LabelLaserKey", "激光键"));
    rowTitles_[3]->setText(localizedString("LabelUpDownKeys", "上下键"));
    shortcutConfiguration(buttonPressUp_, 0);
    shortcutConfiguration(buttonPressDown_, 1);

    {
        const QSignalBlocker block(buttonUpDownSelect_);
        buttonUpDownSelect_->clear();
        for (const UpDownEntry& entry : kUpDown)
            buttonUpDownSelect_->addItem(localizedString(entry.upKey, entry.upDefault));
        const int upDown = context_.config->getUpDownKeyConfiguration();
        buttonUpDownSelect_->setCurrentIndex(upDown < 4 ? upDown : -1);
        if (upDown < 4)
            labelUpDownSelect_->setText(localizedString(kUpDown[upDown].downKey, kUpDown[upDown].downDefault));
    }
    {
        const QSignalBlocker block(buttonLaserMode_);
        buttonLaserMode_->clear();
        buttonLaserMode_->addItem(localizedString("buttonLaserModeDigital", "数字激光"));
        buttonLaserMode_->addItem(localizedString("buttonLaserModeLaser", "传统红光"));
    }
    {
        const QSignalBlocker block(buttonLaserDClick_);
        buttonLaserDClick_->clear();
        buttonLaserDClick_->addItem(localizedString("KeyDigiLaserSwitchScene", "切换数码场景"));
        buttonLaserDClick_->setItemData(0, localizedString("ToolTipKeySelectSwitchScene",
                                                           "选择此项，将有三种数码场景：聚光灯，放大镜，数码光点。双击此键切换数码场景。"),
                                        Qt::ToolTipRole);
        buttonLaserDClick_->addItem(localizedString("KeyDigiLaserLeftMouse", "鼠标左键双击"));
        buttonLaserDClick_->setItemData(1, localizedString("ToolTipKeySelectMouseLeftDClick",
                                                           "选择此项就意味着关闭了聚光灯和放大镜功能，只剩下数码光点一种数码场景。"),
                                        Qt::ToolTipRole);
    }
    labelDigiMode_->setText(localizedString("LabelOpenLaser", "打开传统激光"));
    labelZoomCircle_->setText(localizedString("LabelZoomCircle", "光圈改变大小提示"));

    const QString first = selectedName(0);
    if (first == u"Markup") {
        showMarkupNote(first, "一键标注");
        syncMarkup(buttonPressDown_, 1, first);
    } else if (first == u"SelfMarkup") {
        showMarkupNote(first, "全时标注");
        syncMarkup(buttonPressDown_, 1, first);
    } else {
        labelSelectMarkup_->hide();
        resetMarkup(buttonPressDown_, 1);
    }
}

void KeyTabViewController::loadResourceDigi(const QString& text, bool sceneEnable)
{
    labelDigiSelect_->setText(text);
    if (!sceneEnable) {
        buttonLaserMode_->hide();
        buttonLaserDClick_->hide();
        labelZoomCircle_->hide();
        labelDigiMode_->hide();
        labelDigiSelect_->show();
        return;
    }
    const QSignalBlocker blockMode(buttonLaserMode_), blockClick(buttonLaserDClick_);
    if (!context_.config->digiLaserKeyFunc() || productType_ != 6) {
        buttonLaserMode_->setCurrentIndex(0);
        labelDigiSelect_->show();
        labelZoomCircle_->show();
        labelDigiMode_->hide();
        buttonLaserDClick_->show();
        buttonLaserDClick_->setCurrentIndex(context_.config->digiLaserKeyDClickFunc() ? 1 : 0);
    } else {
        buttonLaserMode_->setCurrentIndex(1);
        labelDigiSelect_->hide();
        buttonLaserDClick_->hide();
        labelZoomCircle_->hide();
        labelDigiMode_->show();
    }
    buttonLaserMode_->setVisible(productType_ == 6);
}
