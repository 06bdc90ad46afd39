#pragma once

#include "receiver/presentationtimer.h"
#include "settings/tabviewcontroller.h"

// The general page. Today it runs the presentation timer that the remote's
// timer key starts and stops; its controls come with the general settings.
class GeneralTabViewController final : public TabViewController {
    Q_OBJECT

public:
    explicit GeneralTabViewController(const SettingsContext& context, QWidget* parent = nullptr);

    void OpenTimer(std::uint32_t action, std::uint32_t minutes) override;

private:
    PresentationTimer timer_;
};
