#pragma once

#include "config/localconfig.h"
#include "config/settingsdomain.h"

#include "support/fakeclock.h"
#include "support/recordingsink.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A settings object of its own over temporary folders, with a clock the test
// sets and a log it can read.
class LocalConfigTest : public ::testing::Test {
protected:
    std::unique_ptr<LocalConfig> makeConfig()
    {
        return std::make_unique<LocalConfig>(
            LocalConfig::Environment{settingsFolder(), cacheFolder(), &clock});
    }
    QString settingsFolder() const { return dir.path() + QStringLiteral("/settings"); }
    QString cacheFolder() const { return dir.path() + QStringLiteral("/cache"); }
    QString domainFile(const QString& domain) const { return settingsFolder() + u'/' + domain + ".conf"; }
    qint64 now() const { return clock.secondsSinceEpoch(); }

    QTemporaryDir dir;
    FakeClock clock{localTime(2026, 6, 1, 10, 0)};
    RecordingSink log;
};
