#pragma once

#include "texts/desktoplang.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// One mascot reminder to show: the speech bubble's two lines and the names of
// the animations to play one after another.
struct MirukCue
{
    int milestone = 0;
    QString title;
    QString message;
    QStringList sequence;

    // With the built-in Vietnamese texts.
    static MirukCue make(int milestone, qint64 secondsLeft);
    // With the texts of the current interface language, or of `lang`.
    static MirukCue macLocalized(int milestone, qint64 secondsLeft);
    static MirukCue macLocalized(int milestone, qint64 secondsLeft, DesktopLang lang);

    bool operator==(const MirukCue &) const = default;
};
