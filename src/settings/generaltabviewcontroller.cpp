#include "settings/generaltabviewcontroller.h"

GeneralTabViewController::GeneralTabViewController(const SettingsContext& context, QWidget* parent)
    : TabViewController(context, parent), timer_(*context.hid, *context.config, *context.clock)
{
}

void GeneralTabViewController::OpenTimer(std::uint32_t action, std::uint32_t minutes)
{
    timer_.openTimer(action, minutes);
}
