#pragma once

#include "receiver/receiverfixture.h"

#include "support/fakemonitors.h"

// The settings pages over a receiver link that the test drives, with input
// monitors that it fires by hand.
class SettingsTest : public LinkTest {
protected:
    FakeMonitors monitors;
};
