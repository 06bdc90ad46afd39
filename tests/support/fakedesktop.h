#pragma once

#include "platform/desktop.h"

#include <QImage>
#include <QList>
#include <QPointF>
#include <QScreen>
#include <QStringList>
#include <QWindow>

#include <functional>
#include <utility>
#include <vector>

// A desktop that records what the core asks of it.
class FakeDesktop final : public platform::Desktop {
public:
    platform::ForeignWindow activeWindow() override { return active; }
    void activateWindow(quint64 id) override { activated.append(id); }
    void focusOwnWindow(QWindow* window) override { focused.append(window); }
    void warpPointer(QPointF position) override
    {
        warps.append(position);
        pointer = position;
    }
    QPointF pointerPosition() override { return pointer; }
    void locatePointer(std::function<void(QPointF)> located) override
    {
        ++locates;
        if (locatesLater)
            pendingLocate = std::move(located);
        else
            located(pointer);
    }
    bool hidePointer() override
    {
        if (!hideWorks)
            return false;
        ++hidden;
        return true;
    }
    void showPointer() override { --hidden; }
    void captureScreen(QScreen*, std::function<void(QImage)> taken) override
    {
        ++captures;
        if (capturesLater)
            pendingCaptures.push_back(std::move(taken));
        else
            taken(capture);
    }
    void watchPointerCorrections(std::function<void(QPointF)> corrected) override { corrections = std::move(corrected); }
    QStringList missingServices() override { return missing; }
    void watchMissingServices(std::function<void(QStringList)> watcher) override
    {
        missingWatcher = watcher;
        Desktop::watchMissingServices(std::move(watcher));
    }

    platform::ForeignWindow active;
    QList<quint64> activated;
    QList<QWindow*> focused;
    QList<QPointF> warps;
    QPointF pointer{700, 450};
    bool locatesLater = false; // as on Xwayland: the answer comes when the test gives it
    std::function<void(QPointF)> pendingLocate;
    std::function<void(QPointF)> corrections; // the test tells of the pointer's true place
    int locates = 0;
    bool hideWorks = true;
    int hidden = 0; // the window system's own count
    int captures = 0;
    QImage capture;
    bool capturesLater = false; // as from a compositor: the answers come when the test gives them
    std::vector<std::function<void(QImage)>> pendingCaptures;
    QStringList missing;
    std::function<void(QStringList)> missingWatcher;
};
