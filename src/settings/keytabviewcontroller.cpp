/*
 * The key-settings page: one card holding two faces, a grid list for most products and a
 * KeyPictureView for the kKX50 type, that share a single set of controls which put() moves between
 * their layouts. loadResource() runs loadResourceCommon(), which fills the texts and pop-ups from
 * context_.config, then loadForm(), which picks the laser row by firmware and the face by product
 * type, both taken from setFirmwareVersion(). Each user choice arrives through a pop-up's
 * activated signal, writes config and then calls context_.hid->setSelfDefinedKey(). The long-press
 * up and down pop-ups keep markup choices mirrored between them. measureFullestSize() walks every
 * face and laser state to record the largest size, then restores the current one.
 */
#include "settings/keytabviewcontroller.h"

#include "base/localizer.h"
#include "config/localconfig.h"
#include "diag/logwrite.h"
#include "receiver/usbhid.h"
#include "settings/appimages.h"
#include "settings/customwindowcontroller.h"
#include "settings/keypictureview.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indexed by the stored up-down configuration (0 to 3): the up text fills the pop-up and the
// matching down text shows beside it.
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
    // A Customized entry whose combination is "None" shows the localized name alone; otherwise the
    // readable combination follows in parentheses.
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
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLabel* note(QWidget* parent)
{
    // Word wrap makes the label report heightForWidth, which KeyPictureView::groupHeight() uses to
    // size a group.
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("Muted"));
    label->setWordWrap(true);
    return label;
}

QGridLayout* grid(QWidget* parent)
{
    // Zero margins keep a group's top at its first row, which the picture view aligns with the
    // key.
    auto* layout = new QGridLayout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(8);
    return layout;
}

// Puts a control into a cell of the other layout, shown or hidden as it was.
void put(QGridLayout* layout, QWidget* widget, int row, int column, int rowSpan = 1, int columnSpan = 1)
{
    // Qt hides a widget when its parent changes, so the hidden state is read first and restored
    // after the move.
    const bool hidden = widget->isHidden();
    if (widget->parentWidget() != layout->parentWidget())
        widget->setParent(nullptr); // leaves its old layout quietly
    layout->addWidget(widget, row, column, rowSpan, columnSpan);
    widget->setHidden(hidden);
}

// The laser key by firmware version: its text and whether the laser choices are offered.
struct DigiRow {
    // The first row whose bound exceeds the firmware applies: firmware 40 gives the second row, 96
    // and above the last.
    std::uint32_t below;
    const char* key;
    const char* text;
    bool offered;
};
constexpr DigiRow kDigiRows[] = {
    {32, "TextKeyDigitOnlyKey", "点击：超链接切换\n长按：进入超链接", false},
    {64, "TextKeyDigitMouse", "点击：鼠标左键\n长按：鼠标移动", false},
    {96, "TextKeyDigitOnlyLaser", "点击：鼠标左键\n双击：\n长按：进入数码场景", false},
    {UINT32_MAX, "TextKeyDigit", "点击：鼠标左键\n长按：进入数字光圈", true},
};

const DigiRow& digiRowFor(std::uint32_t firmware)
{
    // Only a firmware equal to UINT32_MAX passes every row and reaches the fallback below.
    for (const DigiRow& row : kDigiRows)
        if (firmware < row.below)
            return row;
    return kDigiRows[std::size(kDigiRows) - 1];
}

constexpr std::uint32_t kKX50 = ReceiverModel::kKX50Type;
constexpr std::uint32_t kRedLaser = ReceiverModel::kRedLaserType;

// Key centres in the units of the "keys_kx50" drawing (150 x 600).
constexpr QSizeF kPictureUnits(150, 600);
constexpr QPointF kLaserKey(75, 95);
constexpr QPointF kUpKey(75, 215);
constexpr QPointF kDownKey(75, 330);
// Passed as halfWidth, so each line starts 27 drawing units to the side of its key's centre.
constexpr qreal kKeyHalfWidth = 27;

} // namespace

KeyTabViewController::KeyTabViewController(const SettingsContext& context, QWidget* parent)
    : TabViewController(context, parent),
      customWindow_(new CustomWindowController(*context.config, context.monitors, this))
{
    customWindow_->hide();
    // Both are assignable members: runModalCustomWindow() calls runModal, and
    // buttonLaserModeAction() calls showAlert.
    runModal = [](CustomWindowController& dialog) { return dialog.exec(); };
    showAlert = [this](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Information, title, text, QMessageBox::NoButton, this);
        box.setStyleSheet(appimages::styleSheet());
        box.addButton(localizedString("PromptOk", "好"), QMessageBox::AcceptRole);
        box.exec();
    };

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("Card"));
    card->setAttribute(Qt::WA_StyledBackground);
    listFace_ = new QWidget(card);
    pictureFace_ = new KeyPictureView(QStringLiteral("keys_kx50"), kPictureUnits, card);
    pictureFace_->hide();

    buttonPressUp_ = new QComboBox(listFace_);
    buttonPressDown_ = new QComboBox(listFace_);
    // A captured combination may be long: it is cut short rather than widen the page.
    for (QComboBox* popUp : {buttonPressUp_, buttonPressDown_}) {
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        popUp->setMinimumContentsLength(20);
    }
    labelSelectMarkup_ = note(listFace_);
    buttonLaserMode_ = new QComboBox(listFace_);
    buttonLaserDClick_ = new QComboBox(listFace_);
    buttonUpDownSelect_ = new QComboBox(listFace_);
    for (QComboBox* popUp : {buttonLaserMode_, buttonLaserDClick_, buttonUpDownSelect_})
        popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    labelDigiSelect_ = new QLabel(listFace_);
    labelDigiSelect_->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 14px;"));
    labelDigiMode_ = note(listFace_);
    labelZoomCircle_ = note(listFace_);
    labelUpDownSelect_ = new QLabel(listFace_);
    for (QLabel*& title : rowTitles_)
        title = rowTitle(listFace_);
    labelLaserMode_ = rowTitle(listFace_);
    labelLaserDClick_ = rowTitle(listFace_);
    rowTitles_[0]->setBuddy(buttonPressUp_);
    rowTitles_[1]->setBuddy(buttonPressDown_);
    rowTitles_[3]->setBuddy(buttonUpDownSelect_);
    labelLaserMode_->setBuddy(buttonLaserMode_);
    labelLaserDClick_->setBuddy(buttonLaserDClick_);

    // The list of every other product: one row per key.
    listGrid_ = new QGridLayout(listFace_);
    listGrid_->setContentsMargins(0, 0, 0, 0);
    listGrid_->setHorizontalSpacing(20);
    listGrid_->setVerticalSpacing(12);
    // Created without a parent and nested in column 1 of rows 3 and 4 of listGrid_, so the laser
    // rows and the up-down pair line up beside their titles in column 0.
    listLaser_ = grid(nullptr);
    listGrid_->addLayout(listLaser_, 3, 1);
    listUpDown_ = grid(nullptr);
    listUpDown_->setColumnStretch(1, 1);
    listGrid_->addLayout(listUpDown_, 4, 1);
    listGrid_->addWidget(rowTitles_[3], 4, 0, Qt::AlignLeft | Qt::AlignVCenter);
    listGrid_->setColumnStretch(1, 1);

    // The KX50: a group by each key of its picture.
    const auto group = [this](KeyPictureView::Side side, QPointF key) {
        auto* widget = new QWidget(pictureFace_);
        pictureFace_->addGroup(widget, side, key, kKeyHalfWidth);
        return grid(widget);
    };
    // All on one side, as the list of the other products, so that the page
    // is no wider than that list with the picture beside it.
    laserGroup_ = group(KeyPictureView::Right, kLaserKey);
    upGroup_ = group(KeyPictureView::Right, kUpKey);
    downGroup_ = group(KeyPictureView::Right, kDownKey);
    labelPressUp_ = rowTitle(pictureFace_);
    labelPressUp_->setBuddy(buttonUpDownSelect_);
    upGroup_->addWidget(labelPressUp_, 1, 0);
    labelPressDown_ = rowTitle(pictureFace_);
    downGroup_->addWidget(labelPressDown_, 2, 0);
    // Marked as shown so that loadResourceList() below, which returns at once when the list is
    // already up, does place every control into the list the first time.
    pictureShown_ = true;
    loadResourceList();

    auto* faces = new QVBoxLayout(card);
    faces->setContentsMargins(20, 16, 20, 16);
    faces->addWidget(listFace_);
    faces->addWidget(pictureFace_);
    // The card is as tall as its contents; the page below it stays plain.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(card);
    layout->addStretch(1);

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
    // A pop-up with no selection has index -1, which yields null here and an empty name in
    // selectedName().
    return item >= 0 && item < items.size() ? &items[item] : nullptr;
}

QString KeyTabViewController::selectedName(std::int32_t index) const
{
    const HotKey* hotKey = itemHotKey(index, pressPopUp(index)->currentIndex());
    return hotKey ? hotKey->Name() : QString();
}

void KeyTabViewController::setFirmwareVersion(std::uint32_t version)
{
    // Splits the packed value: 0x4005 gives firmware 0x40 (64) and product type 5, and firmware 64
    // selects the third laser row.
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
    // With no list from config the pop-up and buttonItems_ stay as they were.
    const std::optional<QList<HotKey>> list = context_.config->getHotKeys(index, context_.hid->getVersion());
    if (!list)
        return;
    // The refill emits no signals; buttonItems_[index] stays parallel to the items, so item i is
    // buttonItems_[index][i].
    const QSignalBlocker block(popUp);
    popUp->clear();
    buttonItems_[index] = *list;
    const QString assigned = context_.config->getShortcut(index);
    int markup = -1;
    int selected = -1;
    for (int i = 0; i < list->size(); ++i) {
        const HotKey& hotKey = list->at(i);
        popUp->addItem(itemTitle(hotKey));
        // SelfMarkup is taken wherever it lies, Markup only if it comes first and before any
        // SelfMarkup; for [A, Markup, SelfMarkup] with an unlisted assignment, item 2 is shown.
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
    // Writes and refills only when the other key does not already show that markup.
    if (selectedName(index) != markup) {
        context_.config->setShortcut(index, markup);
        shortcutConfiguration(popUp, index);
    }
}

void KeyTabViewController::resetMarkup(QComboBox* popUp, std::int32_t index)
{
    const QString name = selectedName(index);
    // Only a markup assignment is cleared; any other choice of the other key stays.
    if (name == u"Markup" || name == u"SelfMarkup") {
        context_.config->setShortcut(index, QStringLiteral("None"));
        shortcutConfiguration(popUp, index);
    }
}

int KeyTabViewController::runModalCustomWindow(std::int32_t index)
{
    // Centres the dialog on this page's window before it runs; a result of 1 is what
    // buttonPressAction() treats as accepted.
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
        // Cancelling refills the pop-up so it shows the stored assignment again instead of the
        // Customized item.
        if (runModalCustomWindow(index) != 1) {
            shortcutConfiguration(popUp, index);
            return;
        }
        // The refill after storing makes the item title show the captured combination.
        config.setShortcut(index, QStringLiteral("Customized"));
        shortcutConfiguration(popUp, index);
        resetMarkup(otherPopUp, other);
        labelSelectMarkup_->hide();
    } else {
        // Any other choice clears the captured combination before storing the new name.
        config.setCustomKey(index, QStringLiteral("None"));
        config.setShortcut(index, hotKey.Name());
        // The down key's pop-up shows the cleared combination at once.
        if (index == 1)
            shortcutConfiguration(popUp, index);
        // A markup choice is mirrored onto the other key and its note shown; any other choice
        // clears a mirrored markup there and hides the note.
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
    // The receiver is told only after config holds the new assignment.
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
    // Item 0 is the digital mode; any other index stores the traditional one, and loadResource()
    // then redraws the laser rows for it.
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
    // The label beside the pop-up shows the down-key text paired with the chosen up-key text.
    labelUpDownSelect_->setText(localizedString(kUpDown[index].downKey, kUpDown[index].downDefault));
    loadResource();
    context_.hid->setSelfDefinedKey();
}

// The rows that depend on the receiver: the laser key's, and the layout of
// its product.
void KeyTabViewController::loadForm()
{
    const DigiRow& row = digiRowFor(firmwareVersion_);
    loadResourceDigi(localizedString(row.key, row.text), row.offered);
    if (productType_ == kKX50)
        loadResourceKX50();
    else
        loadResourceList();
    // Runs after the face is chosen, so names and tab order match the controls now shown.
    nameControls();
}

void KeyTabViewController::loadResource()
{
    loadResourceCommon();
    loadForm();
}

void KeyTabViewController::loadResourceList()
{
    // Runs only when switching from the picture face, so repeated loads leave the list untouched.
    if (!pictureShown_)
        return;
    pictureShown_ = false;
    put(listGrid_, rowTitles_[0], 0, 0);
    put(listGrid_, buttonPressUp_, 0, 1);
    put(listGrid_, rowTitles_[1], 1, 0);
    put(listGrid_, buttonPressDown_, 1, 1);
    put(listGrid_, labelSelectMarkup_, 2, 1);
    put(listGrid_, rowTitles_[2], 3, 0);
    // Top-aligned so the laser title stays by the first line of the nested laser rows, however
    // many of them show.
    listGrid_->setAlignment(rowTitles_[2], Qt::AlignLeft | Qt::AlignTop);
    put(listLaser_, labelDigiSelect_, 0, 0, 1, 2);
    put(listLaser_, labelLaserMode_, 1, 0);
    put(listLaser_, buttonLaserMode_, 1, 1);
    put(listLaser_, labelLaserDClick_, 2, 0);
    put(listLaser_, buttonLaserDClick_, 2, 1);
    put(listLaser_, labelDigiMode_, 3, 0, 1, 2);
    put(listLaser_, labelZoomCircle_, 4, 0, 1, 2);
    listLaser_->setAlignment(buttonLaserMode_, Qt::AlignLeft);
    listLaser_->setAlignment(buttonLaserDClick_, Qt::AlignLeft);
    listLaser_->setColumnStretch(1, 1);
    put(listUpDown_, buttonUpDownSelect_, 0, 0);
    put(listUpDown_, labelUpDownSelect_, 0, 1);
    pictureFace_->hide();
    listFace_->show();
}

void KeyTabViewController::loadResourceKX50()
{
    // Controls are moved only on switching to this face; the captions and widths below are
    // refreshed on every load, since localized texts may change.
    if (!pictureShown_) {
        pictureShown_ = true;
        put(laserGroup_, rowTitles_[2], 0, 0);
        laserGroup_->setAlignment(rowTitles_[2], Qt::AlignLeft | Qt::AlignTop);
        put(laserGroup_, labelDigiSelect_, 0, 1);
        put(laserGroup_, labelLaserMode_, 1, 0);
        put(laserGroup_, buttonLaserMode_, 1, 1);
        put(laserGroup_, labelLaserDClick_, 2, 0);
        put(laserGroup_, buttonLaserDClick_, 2, 1);
        put(laserGroup_, labelDigiMode_, 3, 1);
        put(laserGroup_, labelZoomCircle_, 4, 1);
        laserGroup_->setAlignment(buttonLaserMode_, Qt::AlignLeft);
        laserGroup_->setAlignment(buttonLaserDClick_, Qt::AlignLeft);
        put(upGroup_, rowTitles_[0], 0, 0);
        put(upGroup_, buttonPressUp_, 0, 1);
        put(upGroup_, buttonUpDownSelect_, 1, 1);
        upGroup_->setAlignment(buttonUpDownSelect_, Qt::AlignLeft);
        put(downGroup_, rowTitles_[1], 0, 0);
        put(downGroup_, buttonPressDown_, 0, 1);
        put(downGroup_, labelSelectMarkup_, 1, 1);
        put(downGroup_, labelUpDownSelect_, 2, 1);
        listFace_->hide();
        pictureFace_->show();
    }
    labelPressUp_->setText(localizedString("LabelPressUp", "短按上键"));
    labelPressDown_->setText(localizedString("LabelPressDown", "短按下键"));
    // The groups read as one list: their controls start at one line.
    int captions = 0;
    // The widest caption, hidden ones included, becomes the first column's minimum in all three
    // groups, so their controls start at one x.
    for (const QLabel* caption : {rowTitles_[0], rowTitles_[1], rowTitles_[2], labelLaserMode_, labelLaserDClick_,
                                  labelPressUp_, labelPressDown_})
        captions = std::max(captions, caption->sizeHint().width());
    for (QGridLayout* group : {laserGroup_, upGroup_, downGroup_}) {
        group->setColumnMinimumWidth(0, captions);
        group->setColumnStretch(1, 1);
    }
}

// Every control is named by its caption, and Tab follows the reading order.
void KeyTabViewController::nameControls()
{
    buttonPressUp_->setAccessibleName(rowTitles_[0]->text());
    buttonPressDown_->setAccessibleName(rowTitles_[1]->text());
    buttonLaserMode_->setAccessibleName(labelLaserMode_->text());
    buttonLaserDClick_->setAccessibleName(labelLaserDClick_->text());
    // In the picture face the up-down pop-up sits under the short-press caption, not under the
    // list's up-down title.
    buttonUpDownSelect_->setAccessibleName(pictureShown_ ? labelPressUp_->text() : rowTitles_[3]->text());
    const QList<QWidget*> order = readingOrder();
    // Chains each control to the next, so Tab follows readingOrder().
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

QList<QWidget*> KeyTabViewController::readingOrder() const
{
    // The picture has the laser key's group on the left, up and down on the right.
    if (pictureShown_)
        return {buttonLaserMode_, buttonLaserDClick_, buttonPressUp_, buttonUpDownSelect_, buttonPressDown_};
    // The list face reads top to bottom: both long-press pop-ups, the laser rows, then the up-down
    // pop-up.
    return {buttonPressUp_, buttonPressDown_, buttonLaserMode_, buttonLaserDClick_, buttonUpDownSelect_};
}

void KeyTabViewController::measureFullestSize()
{
    // The current firmware, product, markup note and focus are saved, because the loops below
    // change them all and restore them afterwards.
    const std::uint32_t firmware = firmwareVersion_;
    const std::uint32_t product = productType_;
    const bool markupHidden = labelSelectMarkup_->isHidden();
    const QString markupText = labelSelectMarkup_->text();
    QWidget* focused = focusWidget();
    const QString markups[] = {QString(), localizedString("LabelMarkup", "一键标注"),
                               localizedString("LabelMarkup", "PPT标注"), localizedString("LabelSelfMarkup", "全时标注")};
    QSize fullest;
    for (std::uint32_t type : {kRedLaser, std::uint32_t{5}, kKX50}) {
        productType_ = type;
        if (type == kKX50)
            loadResourceKX50();
        else
            loadResourceList();
        for (const DigiRow& row : kDigiRows) {
            // A firmware inside each row's range: 31, 63 and 95 for the bounded rows, and 96, the
            // first value the last row takes.
            firmwareVersion_ = row.below == UINT32_MAX ? 96 : row.below - 1;
            for (bool traditional : {false, true}) {
                showLaser(localizedString(row.key, row.text), row.offered, traditional);
                // Every laser state is measured with each markup note, the empty text standing for
                // the note hidden.
                for (const QString& markup : markups) {
                    labelSelectMarkup_->setText(markup);
                    labelSelectMarkup_->setHidden(markup.isEmpty());
                    fullest = fullest.expandedTo(currentSizeHint());
                }
            }
        }
    }
    firmwareVersion_ = firmware;
    productType_ = product;
    labelSelectMarkup_->setText(markupText);
    labelSelectMarkup_->setHidden(markupHidden);
    // loadForm() rebuilds the true state from the restored values; focus is set back because
    // hiding and moving controls can take it away.
    loadForm();
    if (focused)
        focused->setFocus();
    fullestSize_ = fullest;
    updateGeometry();
}

void KeyTabViewController::loadResourceCommon()
{
    rowTitles_[0]->setText(localizedString("LabelLongPressUp", "长按上键"));
    rowTitles_[1]->setText(localizedString("LabelLongPressDown", "长按下键"));
    rowTitles_[2]->setText(localizedString("LabelLaserKey", "激光键"));
    rowTitles_[3]->setText(localizedString("LabelUpDownKeys", "上下键"));
    labelLaserMode_->setText(localizedString("LabelLaserMode", "激光模式"));
    labelLaserDClick_->setText(localizedString("LabelLaserDClick", "双击激光键"));
    shortcutConfiguration(buttonPressUp_, 0);
    shortcutConfiguration(buttonPressDown_, 1);

    {
        // A stored value of 4 or more leaves no item selected and the label beside it unchanged.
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

    // On load the down key follows the up key: an up-key markup is mirrored onto the down key,
    // otherwise a down-key markup is cleared.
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
    showLaser(text, sceneEnable, context_.config->digiLaserKeyFunc());
}

void KeyTabViewController::showLaser(const QString& text, bool sceneEnable, bool traditional)
{
    labelDigiSelect_->setText(text);
    // When the firmware's row offers no choices, only the laser text shows.
    if (!sceneEnable) {
        buttonLaserMode_->hide();
        buttonLaserDClick_->hide();
        labelZoomCircle_->hide();
        labelDigiMode_->hide();
        labelDigiSelect_->show();
    } else {
        const QSignalBlocker blockMode(buttonLaserMode_), blockClick(buttonLaserDClick_);
        // The traditional mode takes effect only for kRedLaser; every other product shows the
        // digital rows, with the double-click pop-up set from config.
        if (!traditional || productType_ != kRedLaser) {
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
        // The mode pop-up is shown only for kRedLaser, whichever mode applies.
        buttonLaserMode_->setVisible(productType_ == kRedLaser);
    }
    // A caption goes with its pop-up.
    labelLaserMode_->setHidden(buttonLaserMode_->isHidden());
    labelLaserDClick_->setHidden(buttonLaserDClick_->isHidden());
}
