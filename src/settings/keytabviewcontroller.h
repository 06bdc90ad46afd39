#pragma once

#include "config/hotkey.h"
#include "settings/tabviewcontroller.h"

#include <QList>

#include <array>
#include <functional>

class CustomWindowController;
class KeyPictureView;
class QComboBox;
class QGridLayout;
class QLabel;

// The keys page: what the two custom keys (a long press of up and of down)
// do, the laser key's mode and double click, and what up and down send.
// Every change is stored and the receiver is told to fetch it again.
class KeyTabViewController final : public TabViewController {
    Q_OBJECT

public:
    explicit KeyTabViewController(const SettingsContext& context, QWidget* parent = nullptr);
    ~KeyTabViewController() override;

    void setFirmwareVersion(std::uint32_t version) override;
    void updateDevice() override { loadResource(); }
    void reconfigureCustomKey() override;

    void loadResource();
    void loadResourceCommon();
    void loadResourceDigi(const QString& text, bool sceneEnable);
    // The KX50's own layout: its picture with each control by its key.
    void loadResourceKX50();
    void shortcutConfiguration(QComboBox* popUp, std::int32_t index);
    void syncMarkup(QComboBox* popUp, std::int32_t index, const QString& markup);
    void resetMarkup(QComboBox* popUp, std::int32_t index);
    int runModalCustomWindow(std::int32_t index);

    void buttonPressAction(std::int32_t index);
    void buttonLaserModeAction();
    void buttonLaserDclickAction();
    void buttonUpDownSelectAction();

    void measureFullestSize() override;

    // Tests replace the modal run of the capture dialog and the alert.
    std::function<int(CustomWindowController&)> runModal;
    std::function<void(const QString& title, const QString& text)> showAlert;

    QComboBox* pressPopUp(std::int32_t index) const { return index == 0 ? buttonPressUp_ : buttonPressDown_; }
    QComboBox* laserModePopUp() const { return buttonLaserMode_; }
    QComboBox* laserDClickPopUp() const { return buttonLaserDClick_; }
    QComboBox* upDownPopUp() const { return buttonUpDownSelect_; }
    QLabel* markupLabel() const { return labelSelectMarkup_; }
    QLabel* downKeyLabel() const { return labelUpDownSelect_; }
    QLabel* digiSelectLabel() const { return labelDigiSelect_; }
    CustomWindowController* customWindow() const { return customWindow_; }
    // Whether the controls sit beside the remote's picture.
    bool showsPicture() const { return pictureShown_; }
    KeyPictureView* picture() const { return pictureFace_; }
    // The controls in reading order, as Tab visits them.
    QList<QWidget*> readingOrder() const;
    // The hotkey an item of a custom key's pop-up stands for.
    const HotKey* itemHotKey(std::int32_t index, int item) const;

private:
    QString selectedName(std::int32_t index) const;
    void showMarkupNote(const QString& name, const char* markupDefault);
    void showLaser(const QString& text, bool sceneEnable, bool traditional);
    void loadResourceList();
    void loadForm();
    void nameControls();

    std::uint32_t firmwareVersion_ = 0;
    std::uint32_t productType_ = 6;
    std::array<QList<HotKey>, 2> buttonItems_;
    CustomWindowController* customWindow_;
    QComboBox* buttonPressUp_;
    QComboBox* buttonPressDown_;
    QLabel* labelSelectMarkup_;
    QComboBox* buttonLaserMode_;
    QComboBox* buttonLaserDClick_;
    QLabel* labelDigiSelect_;
    QLabel* labelDigiMode_;
    QLabel* labelZoomCircle_;
    QComboBox* buttonUpDownSelect_;
    QLabel* labelUpDownSelect_;
    std::array<QLabel*, 4> rowTitles_{};
    QLabel* labelLaserMode_;
    QLabel* labelLaserDClick_;
    QLabel* labelPressUp_;
    QLabel* labelPressDown_;
    QWidget* listFace_;
    QGridLayout* listGrid_;
    QGridLayout* listLaser_;
    QGridLayout* listUpDown_;
    KeyPictureView* pictureFace_;
    QGridLayout* laserGroup_;
    QGridLayout* upGroup_;
    QGridLayout* downGroup_;
    bool pictureShown_ = false;
};
