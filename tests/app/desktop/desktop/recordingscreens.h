#pragma once

#include "Desktop/rootview.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <QStringList>
#include <QUrl>

// Screens, gate sheets and a browser that record what was asked of them. The
// screens are labels that name their screen.
struct RecordingScreens
{
    RootView::Factories factories()
    {
        return {
            [this](AppRoute::Screen screen) {
                built.append(screen);
                return new QLabel(QStringLiteral("screen %1").arg(int(screen)));
            },
            [this](const QString &intent, QWidget *parent) {
                sheets.append(intent);
                return new QDialog(parent);
            },
            [this](const QUrl &url) { opened.append(url); },
        };
    }

    QList<AppRoute::Screen> built;
    QStringList sheets;
    QList<QUrl> opened;
};
