#pragma once

#include "settings/tabviewcontroller.h"

class QLabel;
class QPushButton;

// The support page: start at login, the version and the update button, and
// how to reach the maker.
class SupportTabViewController final : public TabViewController {
    Q_OBJECT

public:
    explicit SupportTabViewController(const SettingsContext& context, QWidget* parent = nullptr);

    void loadResource();
    void updateDevice() override { loadResource(); }
    void buttonUpdateAction();
    void buttonAutoStart();

    // A label's rich text: the HTML inside a span of the given font family
    // and pixel size.
    static QString stringFromHTML(const QString& html, const QString& family, int pixelSize);
    static void setHyperLink(QLabel* label, const QString& html, int pixelSize = 14);

    QPushButton* autoStartButton() const { return buttonAutoStart_; }
    QPushButton* updateButton() const { return buttonUpdate_; }
    QLabel* versionLabel() const { return labelVersion_; }
    QLabel* downloadLabel() const { return labelDownload_; }
    QLabel* websiteLabel() const { return labelEmail_; }

private:
    QLabel* labelAutoStartTitle_;
    QPushButton* buttonAutoStart_;
    QLabel* labelVersionTitle_;
    QLabel* labelVersion_;
    QLabel* labelDownloadTitle_;
    QLabel* labelDownload_;
    QLabel* labelVendeeTitle_;
    QLabel* labelVendee_;
    QLabel* labelAddressTitle_;
    QLabel* labelAddress_;
    QLabel* labelEmailTitle_;
    QLabel* labelEmail_;
    QPushButton* buttonUpdate_;
};
