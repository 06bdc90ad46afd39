#pragma once

#include "settings/tabviewcontroller.h"
#include "share/shareclient.h"
#include "share/uploadresponse.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class HostShareBox;

// The share page: what the QR code on the black screen leads to. A local
// file, uploaded to the share service; an address the user types; or a file
// this computer serves on the local network (HostShareBox); each with an
// optional password; and whether the black screen shows the code at all.
class ShareTabViewController final : public TabViewController {
    Q_OBJECT

public:
    // A file name from the service is shown, cut to a sane length.
    static constexpr qsizetype kMaxShownNameChars = 255;

    explicit ShareTabViewController(const SettingsContext& context, QWidget* parent = nullptr);

    void loadResource();
    void updateDevice() override;
    void qrSync() override;
    void showSource(bool local);
    void measureFullestSize() override;
    void showImageCloud(bool local);
    void alertShareError();

    void buttonModeAction(int item);
    void buttonSourceAction();
    void buttonHostAction();
    void buttonLocalPasswordAction();
    void buttonOnlinePasswordAction();
    void buttonLocalFileAction();
    void buttonLocalShareAction();
    void buttonOnlineShareAction();
    void buttonLocalDispAction();
    void buttonOnlineDispAction();

    // Tests replace the file chooser (a null string: cancelled) and the alert.
    std::function<QString()> chooseFile;
    std::function<void(const QString& message, const QString& text)> showAlert;

    ShareClient& client() const { return *client_; }
    QComboBox* modePopUp() const { return buttonQrMode_; }
    QPushButton* sourceButton() const { return buttonSource_; }
    QPushButton* hostSourceButton() const { return buttonHost_; }
    HostShareBox* hostBox() const { return boxHost_; }
    QLabel* localSourceLabel() const { return labelSourceLocal_; }
    QLabel* onlineSourceLabel() const { return labelSourceOnline_; }
    QWidget* localBox() const { return boxLocal_; }
    QWidget* onlineBox() const { return boxOnline_; }
    QLineEdit* localPathField() const { return textLocalPath_; }
    QLineEdit* onlinePathField() const { return textOnlinePath_; }
    QLineEdit* onlinePasswordField() const { return textOnlinePassword_; }
    QPushButton* localFileButton() const { return buttonLocalFile_; }
    QPushButton* localPasswordButton() const { return buttonLocalPassword_; }
    QPushButton* onlinePasswordButton() const { return buttonOnlinePassword_; }
    QPushButton* localShareButton() const { return buttonShareLocal_; }
    QPushButton* onlineShareButton() const { return buttonShareOnline_; }
    QPushButton* localDispButton() const { return buttonDispLocal_; }
    QPushButton* onlineDispButton() const { return buttonDispOnline_; }
    QLabel* descriptionLabel() const { return labelDescription_; }
    QLabel* cloudImage() const { return imgCloudFile_; }
    QString cloudImageName() const { return cloudImageName_; }

private:
    // The box of the source and its description, without touching the settings.
    void showBox(bool local, bool host);
    void configureClient();
    void shareDone(const UploadResponse& response);
    void syncDone(const UploadResponse& response);
    // Steps after a failed or refused local share: no address, the button
    // back to its first title, the icon refreshed.
    void resetLocalShare();
    // A local share refused for its file: the alert of the file chooser.
    void refuseFile(ShareClient::FileCheck check, const QString& path);
    void setCheckImage(QPushButton* button);
    void warn(const char* textKey, const char* textDefault);
    QString deviceId() const;

    ShareClient* client_;
    // The name of the service's file after a sync, shown instead of the
    // chosen path; it is no path of this computer and is never shared.
    QString serviceFileName_;
    QString cloudImageName_;
    QLabel* labelQrMode_;
    QComboBox* buttonQrMode_;
    QPushButton* buttonSource_;
    QPushButton* buttonHost_;
    HostShareBox* boxHost_;
    QLabel* labelSourceLocal_;
    QLabel* labelSourceOnline_;
    QWidget* boxLocal_;
    QWidget* boxOnline_;
    QLabel* labelLocalTitle_;
    QLabel* labelOnlineTitle_;
    QLineEdit* textLocalPath_;
    QPushButton* buttonLocalFile_;
    QPushButton* buttonLocalPassword_;
    QPushButton* buttonShareLocal_;
    QPushButton* buttonDispLocal_;
    QLineEdit* textOnlinePath_;
    QLineEdit* textOnlinePassword_;
    QPushButton* buttonOnlinePassword_;
    QPushButton* buttonShareOnline_;
    QPushButton* buttonDispOnline_;
    QLabel* labelDescription_;
    QLabel* imgCloudFile_;
};
